/*
 * Holds the level's grid of cells, each with at most one ball, and keeps their pictures and states
 * in step. CBall owns a ball's picture and its optional lock and box covers, FieldCell owns a
 * cell's screen position, state and wall cover, and CBallsField owns the cells and the level's
 * chosen ball types, which cells' balls share by pointer. A level enters through ReadLevel or
 * Restore, balls through PutBall, which runs FieldCell::CreateBall and CBall::Init, and each hit
 * lowers a cover by one level. Render draws the three keepers, steps every effect and recomputes
 * each cell's state from its ball's graph state and effect.
 */
#include "field/balls/field_balls.h"

#include "field/config/field_config.h"
#include "field/field_services.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>

namespace {

// The states every ball type of a level must have a look for: the balls layer, the refill and
// the chain set them while the level runs.
const int kRequiredBallStates[] = {gosDefault, gosCreate, gosMove, gosDead, gosExplosion};

// Sizes are cut to whole pixels, so a configured cell width of 40.7 gives 40.
float CellW() { return std::trunc(g_GameCfg.GetCellW()); }
float CellH() { return std::trunc(g_GameCfg.GetCellH()); }
float BallSide() { return std::trunc(g_GameCfg.GetBallH()); }

// The walls base holds three families: single (type 1), double (2, 3), triple (4, 5, 6).
int WallGraphType(int initial_level, int level)
{
    // The wall a cell starts with picks the family, and the current level picks within it: initial
    // 3 maps levels 1..3 to types 4, 5, 6; initial 2 maps levels 1..2 to 2, 3; any other initial
    // keeps type equal to level.
    const int offset = initial_level == 2 ? 1 : initial_level == 3 ? 3 : 0;
    return level + offset;
}

// A lock, box or wall picture of that graph type at cell size, at the position.
std::unique_ptr<CGraphObj> MakeCover(EGraphBase base, int graph_type, const std::shared_ptr<CRenderKeeper>& keeper,
                                     float x, float y)
{
    // The cover is cell-sized, not ball-sized, and takes its look from the default state of the
    // graph type.
    auto obj = std::make_unique<CGraphObj>(&GetGraphBase(base).RequireState(graph_type, gosDefault), CellW(),
                                           CellH(), keeper);
    obj->SetPos(x, y);
    return obj;
}

// Checks, when a picture is made, that every lower level it can be hit down to has its look, so
// that a hit never finds a look missing later.
void RequireLevels(EGraphBase base, int first_graph_type, int levels)
{
    // For example, base type 4 with 3 levels checks types 4, 5 and 6.
    for (int l = 0; l < levels; ++l) GetGraphBase(base).RequireState(first_graph_type + l, gosDefault);
}

// Starts the explosion of the state record of (graph type, EXPLOSION), if the base has one.
void ExplodeCover(EGraphBase base, int graph_type, float cx, float cy)
{
    const CGraphObjBase& b = GetGraphBase(base);
    // Without an explosion state the cover simply disappears.
    if (b.HasState(graph_type, gosExplosion)) FieldExplosion(b.GetState(graph_type, gosExplosion)->expl_alias, cx, cy);
}

} // namespace

// ---- ball

void CBall::Init(const BallsLayerKeepers& keepers, const BallTypeEntryPtr& ball_type, int base_state, bool shown_,
                 int lock, int box)
{
    const std::shared_ptr<CRenderKeeper>& render_manager = keepers.balls;
    // A ball's picture, lock and box all go to the given keepers, so Init needs a filled keepers
    // set.
    VERIFY(render_manager.get() != NULL);
    VERIFY(ball_type != NULL);
    // Init on a ball that already has a picture is reported as a soft failure and the old picture
    // is dropped before a new one is made.
    if (_graph_obj) {
        VERIFY_SOFT(_graph_obj.get() == NULL);
        _graph_obj.reset();
    }
    this->ball_type = ball_type;
    _graph_obj = std::make_unique<CGraphObj>(&GetGraphBase(gbBalls).RequireState(ball_type->graph_type, base_state),
                                             BallSide(), BallSide(), render_manager);
    graph_state = base_state;
    // Cover levels are clamped to 0..2, so a saved lock of 5 becomes a double lock.
    lock_level = std::clamp(lock, 0, 2);
    box_level = std::clamp(box, 0, 2);
    _lock_obj.reset();
    _box_obj.reset();
    if (lock_level > 0) {
        RequireLevels(gbLocks, 1, lock_level);
        // Covers are placed at the ball's x and y, which the caller must set before Init, as
        // CreateBall does.
        _lock_obj = MakeCover(gbLocks, lock_level, keepers.covers, x, y);
        VERIFY(_lock_obj.get() != NULL);
    }
    if (box_level > 0) {
        RequireLevels(gbBoxes, 1, box_level);
        _box_obj = MakeCover(gbBoxes, box_level, keepers.covers, x, y);
        VERIFY(_box_obj.get() != NULL);
    }
    shown = shown_;
    // Positions and visibility are applied only after all three pictures exist, since each step
    // walks all of them.
    PlaceGraphics();
    ApplyVisibility();
}

void CBall::PlaceGraphics()
{
    for (CGraphObj* obj : {_graph_obj.get(), _lock_obj.get(), _box_obj.get()})
        if (obj) obj->SetPos(x, y);
}

// A wall hides all of its ball; a box hides the ball and its lock.
void CBall::ApplyVisibility()
{
    // For example, a shown ball with box level 1 draws only its box; once the box is hit to 0 the
    // ball and lock show again.
    if (_graph_obj) _graph_obj->SetVisible(shown && box_level == 0);
    if (_lock_obj) _lock_obj->SetVisible(shown && box_level == 0);
    if (_box_obj) _box_obj->SetVisible(shown);
}

void CBall::SetShown(bool shown_)
{
    shown = shown_;
    ApplyVisibility();
}

void CBall::SetPos(float x_, float y_)
{
    x = x_;
    y = y_;
    PlaceGraphics();
}

// A level of 0 is a no-op. Otherwise the explosion of the current level's look plays at the cell
// centre, the picture is dropped, and a picture one level lower is made if any level remains: lock
// 2 explodes type 2 and shows type 1, lock 1 explodes type 1 and leaves no cover.
void CBall::HitCover(EGraphBase base, int& level, std::unique_ptr<CGraphObj>& obj, const BallsLayerKeepers& keepers,
                     float cx, float cy)
{
    if (level == 0) return;
    VERIFY(obj.get() != NULL);
    ExplodeCover(base, level, cx, cy);
    obj.reset();
    if (--level > 0) obj = MakeCover(base, level, keepers.covers, x, y);
    // Needed because a box falling to 0 makes the ball and lock visible again.
    ApplyVisibility();
}

void CBall::HitLock(const BallsLayerKeepers& keepers, float cx, float cy)
{
    HitCover(gbLocks, lock_level, _lock_obj, keepers, cx, cy);
}

void CBall::HitBox(const BallsLayerKeepers& keepers, float cx, float cy)
{
    HitCover(gbBoxes, box_level, _box_obj, keepers, cx, cy);
}

// The new look keeps the ball's current graph state; the old picture's effect is stopped and not
// carried over, while lock and box stay as they are.
void CBall::ChangeType(const BallsLayerKeepers& keepers, const BallTypeEntryPtr& new_ball_type)
{
    VERIFY(new_ball_type != NULL);
    const GraphObjState& action = GetGraphBase(gbBalls).RequireState(new_ball_type->graph_type, graph_state);
    if (_graph_obj) _graph_obj->StopEffect();
    _graph_obj = std::make_unique<CGraphObj>(&action, BallSide(), BallSide(), keepers.balls);
    VERIFY(_graph_obj.get() != NULL);
    ball_type = new_ball_type;
    PlaceGraphics();
    ApplyVisibility();
}

// Only the ball picture changes here. Create starts transparent and fades to 255 over the
// interval; dead and explosion get a scale effect of that length; other states get no new effect.
// The state's sound is played on every change.
void CBall::SetGraphState(int state, unsigned interval)
{
    const GraphObjState& action = GetGraphBase(gbBalls).RequireState(ball_type->graph_type, state);
    _graph_obj->ChangeState(&action);
    graph_state = state;
    if (state == gosCreate) {
        _graph_obj->SetAlpha(0.0f);
        _graph_obj->SetEffect(std::make_unique<CAlphaEffect>(_graph_obj.get(), 255u, interval));
    } else if (state == gosDead || state == gosExplosion) {
        _graph_obj->SetEffect(std::make_unique<CScaleEffect>(_graph_obj.get(), 1.0f, 1.0f, interval));
    }
    _graph_obj->PlaySound(0);
}

// ---- cell

void FieldCell::Init(CBallsField* owner, int index_, bool active, bool disable, int wall, bool keep_initial_wall)
{
    // Every field is reset before the cell is rebuilt, so an Init never keeps a ball. A cell is
    // usable only when it is active, not disabled and has no wall.
    _owner = owner;
    index = index_;
    ball.reset();
    _wall_obj.reset();
    x = y = 0.0f;
    g_LevelCfg.CellToScreen(index, x, y);
    x += g_GameCfg.GetBallOffsetX();
    y += g_GameCfg.GetBallOffsetY();
    state = active ? csEmpty : csInactive;
    wall_level = std::clamp(wall, 0, 3);
    usable = active && !disable && wall_level == 0;
    // Restore passes keep_initial_wall so the wall family chosen at load stays: a triple wall
    // saved at level 1 comes back as type 4, WallGraphType(3, 1), not as single type 1.
    if (!keep_initial_wall) initial_wall_level = wall_level;
    if (wall_level > 0) {
        VERIFY(_owner);
        RequireLevels(gbWalls, WallGraphType(initial_wall_level, 1), wall_level);
        _wall_obj = MakeCover(gbWalls, WallGraphType(initial_wall_level, wall_level), _owner->_keepers.walls, x, y);
        VERIFY(_wall_obj.get() != NULL);
    }
}

// Reset always makes the cell inactive and not usable; with keep_walls the wall is rebuilt at its
// initial level, otherwise wall and initial level both become 0.
void FieldCell::Reset(bool keep_walls)
{
    Init(_owner, index, false, false, keep_walls ? initial_wall_level : 0, false);
}

// A cell without a ball keeps whatever state was last set (empty, inactive or waiting for a
// slide). A ball at rest still counts as busy while its picture has an effect; graph states not
// listed leave the state unchanged.
void FieldCell::UpdateState()
{
    if (!ball) return;
    switch (ball->graph_state) {
    case gosDefault:
        state = (ball->_graph_obj && ball->_graph_obj->HasEffect()) ? csBusy : csBall;
        break;
    case gosCreate:
    case gosDead:
    case gosExplosion:
        state = csBusy;
        break;
    case gosMove:
        state = csMoving;
        break;
    default:
        break;
    }
}

// Only an empty cell takes a ball; an active walled cell is empty too, so its ball is created
// hidden under the wall.
bool FieldCell::CreateBall(const BallTypeEntryPtr& type, int base_state, int lock, int box)
{
    if (state != csEmpty) return false;
    if (!_owner) {
        VERIFY_SOFT(_owner);
        return false;
    }
    auto created = std::make_shared<CBall>();
    created->x = x;
    created->y = y;
    // Shown is false under a wall; HitWall shows the ball when the last wall level falls.
    created->Init(_owner->_keepers, type, base_state, wall_level == 0, lock, box);
    ball = created;
    UpdateState();
    return true;
}

// Lowers the wall by one level with the explosion of its current look; usable is left as it is,
// EnableCell changes it.
void FieldCell::HitWall()
{
    if (wall_level == 0) return;
    VERIFY(_wall_obj.get() != NULL);
    float cx = 0.0f, cy = 0.0f;
    g_LevelCfg.CellToScreenCenter(index, cx, cy);
    ExplodeCover(gbWalls, WallGraphType(initial_wall_level, wall_level), cx, cy);
    _wall_obj.reset();
    if (--wall_level > 0) {
        _wall_obj = MakeCover(gbWalls, WallGraphType(initial_wall_level, wall_level), _owner->_keepers.walls, x, y);
    } else if (ball) {
        ball->SetShown(true);
    }
}

// ---- balls field

CBallsField::CBallsField() = default;

// Any index outside the vector gives null, which each query below treats as no cell.
const FieldCell* CBallsField::Cell(int cell) const
{
    return cell >= 0 && size_t(cell) < _field.size() ? &_field[size_t(cell)] : nullptr;
}

const FieldCell* CBallsField::GetCell(int cell) const { return Cell(cell); }

// The grow time is truncated and never below one update: 7.9 gives 7, and 0 or a negative time
// gives 1.
unsigned CBallsField::GrowUpdates() const
{
    return _grow_time >= 1.0f ? unsigned(_grow_time) : 1u;
}

bool CBallsField::IsFieldCell(int cell) const { const FieldCell* c = Cell(cell); return c && c->state != csInactive; }
// Exactly the negation of IsUsable, so out-of-range indices count as closed.
bool CBallsField::IsClosed(int cell) const { const FieldCell* c = Cell(cell); return !c || c->state == csInactive || !c->usable; }
bool CBallsField::IsUsable(int cell) const { const FieldCell* c = Cell(cell); return c && c->state != csInactive && c->usable; }
bool CBallsField::HasFreePlace(int cell) const { const FieldCell* c = Cell(cell); return c && c->state == csEmpty; }
bool CBallsField::HasBall(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball; }
bool CBallsField::HasUsableBall(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball && c->usable; }

bool CBallsField::HasMovingBall(int cell) const
{
    const FieldCell* c = Cell(cell);
    return c && (c->state == csMoving || c->state == csWaitSlide);
}

// Missing and inactive cells count as at rest; an active empty cell does not.
bool CBallsField::IsAtRest(int cell) const
{
    const FieldCell* c = Cell(cell);
    return !c || c->state == csInactive || (c->ball && c->state == csBall);
}

bool CBallsField::IsFinisher(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball && c->ball->ball_type->is_finisher; }
bool CBallsField::IsMultiball(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball && c->ball->ball_type->is_multiball; }
bool CBallsField::IsBonusBall(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball && c->ball->ball_type->is_bonus; }
bool CBallsField::IsLocked(int cell) const { return GetLockLevel(cell) > 0; }
bool CBallsField::IsBoxed(int cell) const { return GetBoxLevel(cell) > 0; }
bool CBallsField::HasWall(int cell) const { return GetWallLevel(cell) > 0; }
int CBallsField::GetLockLevel(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball ? c->ball->lock_level : 0; }
int CBallsField::GetBoxLevel(int cell) const { const FieldCell* c = Cell(cell); return c && c->ball ? c->ball->box_level : 0; }
int CBallsField::GetWallLevel(int cell) const { const FieldCell* c = Cell(cell); return c ? c->wall_level : 0; }
int CBallsField::GetCellState(int cell) const { const FieldCell* c = Cell(cell); return c ? c->state : csInactive; }

// No ball gives type 0 here and graph state -1 below.
int CBallsField::GetBallType(int cell_index) const
{
    VERIFY(g_LevelCfg.InField(cell_index));
    const FieldCell* c = Cell(cell_index);
    return c && c->ball ? c->ball->ball_type->graph_type : 0;
}

BallTypeEntryPtr CBallsField::GetBallTypeEntry(int cell_index) const
{
    VERIFY(g_LevelCfg.InField(cell_index));
    const FieldCell* c = Cell(cell_index);
    return c && c->ball ? c->ball->ball_type : nullptr;
}

int CBallsField::GetBallGraphState(int cell_index) const
{
    VERIFY(g_LevelCfg.InField(cell_index));
    const FieldCell* c = Cell(cell_index);
    return c && c->ball ? c->ball->graph_state : -1;
}

bool CBallsField::HasBallInGraphState(int state) const
{
    return std::any_of(_field.begin(), _field.end(),
                       [state](const FieldCell& c) { return c.ball && c.ball->graph_state == state; });
}

// Null for an index out of range or for a type the ball graph base lacks.
BallTypeEntryPtr CBallsField::GetLevelType(int i) const
{
    if (i < 0 || size_t(i) >= _avail_ball_types.size()) return nullptr;
    const BallTypeEntryPtr& entry = _avail_ball_types[size_t(i)];
    return GetGraphBase(gbBalls).HasType(entry->graph_type) ? entry : nullptr;
}

BallTypeEntryPtr CBallsField::FindBallType(int graph_type) const
{
    for (const auto& e : _avail_ball_types)
        if (e->graph_type == graph_type) return e;
    return nullptr;
}

// The first matching level type wins; 0 means the level has none, and the same holds for the
// finisher.
int CBallsField::GetMultiballType() const
{
    for (const auto& e : _avail_ball_types)
        if (e->is_multiball) return e->graph_type;
    return 0;
}

int CBallsField::GetFinisherType() const
{
    for (const auto& e : _avail_ball_types)
        if (e->is_finisher) return e->graph_type;
    return 0;
}

bool CBallsField::DealsBonus(int credit_type) const
{
    return std::any_of(_avail_ball_types.begin(), _avail_ball_types.end(), [credit_type](const BallTypeEntryPtr& t) {
        return t && t->is_bonus && t->credit_type == credit_type;
    });
}

void CBallsField::ListLevelTypes(std::vector<BallTypeEntryPtr>& out) const
{
    out.clear();
    for (const auto& ball_type : _avail_ball_types) {
        VERIFY(ball_type != NULL);
        out.push_back(ball_type);
    }
}

// Entries are refilled in place, so balls holding the same pointer see the new values at once.
void CBallsField::RefreshLevelTypes()
{
    for (auto& e : _avail_ball_types) GetBallsDepot().GetEntry(e->graph_type, *e);
}

// Every look a level type can take (its own and, for a bonus, those of its grades) must have the
// states the layer sets; a missing one fails the level's load here rather than a ball later.
void CBallsField::RequireLevelTypeLooks() const
{
    const CGraphObjBase& base = GetGraphBase(gbBalls);
    for (const auto& e : _avail_ball_types) {
        // For a bonus type the depot knows, its grade looks replace its own look in the list to
        // check.
        std::vector<int> looks = {e->graph_type};
        if (e->is_bonus)
            if (const BallType* t = GetBallsDepot().Find(e->graph_type))
                looks.assign(std::begin(t->grade_graph_types), std::end(t->grade_graph_types));
        for (int look : looks)
            for (int state : kRequiredBallStates) base.RequireState(look, state);
    }
}

// Owner and index are set first because Reset rebuilds the cell through Init with them; every cell
// ends inactive.
void CBallsField::Clear(bool keep_walls)
{
    for (size_t i = 0; i < _field.size(); ++i) {
        _field[i]._owner = this;
        _field[i].index = int(i);
        _field[i].Reset(keep_walls);
    }
    _moving_chain.clear();
    _wait_for_removal = false;
    _pending_moves.clear();
}

// Drops cells, chosen types and queued image changes as well as pending moves.
void CBallsField::Reset()
{
    _moving_chain.clear();
    _wait_for_removal = false;
    _pending_moves.clear();
    _field.clear();
    _avail_ball_types.clear();
    _image_changes.clear();
}

void CBallsField::LoadLevel(const CXMLNode& level_root, LevelFieldInfo& info)
{
    // Any failure while reading leaves an empty field, not a half-read one, and the exception goes
    // on to the caller.
    try {
        ReadLevel(level_root, info);
    } catch (...) {
        Reset();
        throw;
    }
}

void CBallsField::ReadLevel(const CXMLNode& level_root, LevelFieldInfo& info)
{
    _field.clear();
    // A negative cell count gives an empty field.
    _field.resize(size_t(std::max(0, g_LevelCfg.GetCellCount())));
    _move_speed = g_GameCfg.GetFloat("move_ball_speed");
    _grow_time = g_GameCfg.GetFloat("ball_grow_time");
    // Fresh default cells have no owner or index until Clear sets them.
    Clear(false);
    _avail_ball_types.clear();
    _image_changes.clear();

    GetBallsDepot().SelectForLevel(_avail_ball_types, info.is_bonus_level);
    VERIFY(!_avail_ball_types.empty());
    // Types are chosen and their looks checked before any ball is placed.
    RequireLevelTypeLooks();

    bool any_disabled = false;
    int highest_wall = 0;
    const CXMLNodeList cells = level_root.SelectNodes("Field/Cell");
    for (int i = 0; i < cells.GetLength(); ++i) {
        const CXMLNode node = cells.GetItem(i);
        const int cx = node.GetIntAttribute("x", 0);
        const int cy = node.GetIntAttribute("y", 0);
        const int cell = g_LevelCfg.CellAt(cx, cy);
        // Cells outside the grid are skipped without a log; balls outside it are logged below.
        if (cell < 0) continue;
        const bool disable = node.GetBoolAttribute("disable", false);
        const int wall = node.GetIntAttribute("wall", 0);
        // Only cells listed here become active; a cell listed twice ends as its last entry.
        _field[size_t(cell)].Init(this, cell, node.GetBoolAttribute("active", false), disable, wall, false);
        any_disabled = any_disabled || disable;
        highest_wall = std::max(highest_wall, _field[size_t(cell)].wall_level);
    }
    info.was_walls = highest_wall >= 1;
    info.was_double_walls = highest_wall >= 2;
    info.was_triple_walls = highest_wall >= 3;
    info.was_disable_areas = any_disabled;

    int finishers = 0, highest_lock = 0, highest_box = 0;
    const CXMLNodeList balls = level_root.SelectNodes("Balls/Cell");
    for (int i = 0; i < balls.GetLength(); ++i) {
        const CXMLNode node = balls.GetItem(i);
        const int cx = node.GetIntAttribute("x", 0);
        const int cy = node.GetIntAttribute("y", 0);
        const int cell_index = g_LevelCfg.CellAt(cx, cy);
        if (cell_index < 0) {
            GetLog().Error("CBallsField: Cell outside a field - (%d , %d)", cx, cy);
            continue;
        }
        // Fails for a second ball in one cell or a ball on a cell the level left inactive.
        VERIFY_WHAT(HasFreePlace(cell_index), "the level's ball at (" + std::to_string(cx) + ", " + std::to_string(cy) +
                                                  ") has no free place: another ball or no active cell");
        const int lock = node.GetIntAttribute("lock", 0);
        const int box = node.GetIntAttribute("box", 0);
        const CXMLNode ball = node.SelectSingleNode("Ball");
        // A cell with no Ball element is skipped, its lock and box unused.
        if (!ball.IsValid()) continue;
        int graph_type = ball.GetIntAttribute("graph_type", 0);
        // For example, a ball of type 7 the level did not choose, which the depot credits as type
        // 2, becomes the first chosen type crediting 2; a type the depot does not know is logged
        // and skipped.
        if (!FindBallType(graph_type)) {
            // A type the level did not choose: the first level type that credits the same.
            const BallType* known = GetBallsDepot().Find(graph_type);
            BallTypeEntryPtr same;
            for (const auto& e : _avail_ball_types)
                if (known && !same && e->credit_type == known->credit_type) same = e;
            if (!same) {
                GetLog().Error("CBallsField: not find ball with graph type %d  in base. Cell (%d , %d)", graph_type,
                               cx, cy);
                continue;
            }
            graph_type = same->graph_type;
        }
        // State -1 sets no graph state, so loaded balls start at rest without a create effect or
        // explosion.
        PutBallByGraphType(cell_index, graph_type, lock, box, gosDefault, -1);
        if (IsFinisher(cell_index)) ++finishers;
        highest_lock = std::max(highest_lock, GetLockLevel(cell_index));
        highest_box = std::max(highest_box, GetBoxLevel(cell_index));
    }
    info.n_finishers = finishers;
    info.was_finishers = finishers > 0;
    info.was_locks = highest_lock >= 1;
    info.was_double_locks = highest_lock >= 2;
    info.was_boxes = highest_box >= 1;
    info.was_double_boxes = highest_box >= 2;
}

// False when the cell is out of range, occupied, inactive or waiting for a slide; an unknown graph
// type reaches here as a null entry and fails the check at the top.
bool CBallsField::PutBall(int cell, const BallTypeEntryPtr& ball_type, int lock, int box, int base_state, int state)
{
    VERIFY(ball_type != NULL);
    if (!HasFreePlace(cell)) return false;
    FieldCell& c = _field[size_t(cell)];
    if (!c.CreateBall(ball_type, base_state, lock, box)) return false;
    if (state != -1) SetBallState(cell, state);
    return true;
}

bool CBallsField::PutBallByGraphType(int cell, int graph_type, int lock, int box, int base_state, int state)
{
    return PutBall(cell, FindBallType(graph_type), lock, box, base_state, state);
}

bool CBallsField::InMovingChain(int cell) const
{
    return std::any_of(_moving_chain.begin(), _moving_chain.end(),
                       [cell](const MovingChainEntry& e) { return e.cell_index == cell; });
}

// A cell still in the moving chain waits for a slide instead of becoming empty, so HasMovingBall
// reports it and HasFreePlace does not.
void CBallsField::RemoveBall(int cell_index)
{
    VERIFY((size_t)cell_index < _field.size());
    FieldCell& c = _field[size_t(cell_index)];
    c.ball.reset();
    if (c.state != csInactive) c.state = csEmpty;
    if (InMovingChain(cell_index) && !c.ball) c.state = csWaitSlide;
}

// Only ever turns usable on, and only for an active cell with no wall left.
void CBallsField::EnableCell(int cell)
{
    if (cell < 0 || size_t(cell) >= _field.size()) return;
    FieldCell& c = _field[size_t(cell)];
    if (c.state != csInactive && c.wall_level == 0) c.usable = true;
}

// The ball's effect lasts GrowUpdates updates; afterwards the explosion of the new state's look
// plays at the cell centre when the centre is known.
void CBallsField::SetBallState(int cell_index, int state)
{
    VERIFY(HasBall(cell_index));
    FieldCell& c = _field[size_t(cell_index)];
    c.ball->SetGraphState(state, GrowUpdates());
    c.UpdateState();
    const GraphObjState* action = c.ball->_graph_obj->GetState();
    VERIFY(action != NULL);
    float cx = 0.0f, cy = 0.0f;
    if (g_LevelCfg.CellToScreenCenter(cell_index, cx, cy)) FieldExplosion(action->expl_alias, cx, cy);
}

// The member pointer lets lock and box hits share the checks, the centre lookup and the state
// refresh.
void CBallsField::HitBallCover(int cell_index, void (CBall::*hit)(const BallsLayerKeepers&, float, float))
{
    VERIFY(HasBall(cell_index));
    FieldCell& c = _field[size_t(cell_index)];
    float cx = 0.0f, cy = 0.0f;
    g_LevelCfg.CellToScreenCenter(cell_index, cx, cy);
    ((*c.ball).*hit)(_keepers, cx, cy);
    c.UpdateState();
}

void CBallsField::HitLock(int cell_index) { HitBallCover(cell_index, &CBall::HitLock); }
void CBallsField::HitBox(int cell_index) { HitBallCover(cell_index, &CBall::HitBox); }

void CBallsField::HitWall(int cell)
{
    if (cell < 0 || size_t(cell) >= _field.size()) return;
    _field[size_t(cell)].HitWall();
}

// Returns true whenever it returns; an unknown graph type fails the check.
bool CBallsField::ChangeBallType(int cell_index, int graph_type)
{
    VERIFY(HasBall(cell_index));
    const BallTypeEntryPtr new_ball_type = FindBallType(graph_type);
    VERIFY(new_ball_type != NULL);
    FieldCell& c = _field[size_t(cell_index)];
    c.ball->ChangeType(_keepers, new_ball_type);
    c.UpdateState();
    return true;
}

// Only ball, lock and box effects are stopped; wall effects go on. States are recomputed so cells
// reflect the stopped effects.
void CBallsField::FinishEffects()
{
    for (FieldCell& c : _field) {
        if (!c.ball) continue;
        for (CGraphObj* obj : {c.ball->_graph_obj.get(), c.ball->_lock_obj.get(), c.ball->_box_obj.get()})
            if (obj) obj->StopEffect();
        c.UpdateState();
    }
}

// True with queued changes, or when some bonus type's current grade is no longer the look it was
// dealt with.
bool CBallsField::NeedsImageChange() const
{
    if (!_image_changes.empty()) return true;
    const BallsDepot& depot = GetBallsDepot();
    return std::any_of(_avail_ball_types.begin(), _avail_ball_types.end(), [&depot](const BallTypeEntryPtr& e) {
        return e->is_bonus && depot.CurrentGradeGraphType(e->graph_type) != e->graph_type;
    });
}

void CBallsField::AddImageChange(int from_graph_type, int to_graph_type)
{
    _image_changes.emplace_back(from_graph_type, to_graph_type);
}

// First each level type's wanted look is found: its current grade for a bonus, overridden by the
// first queued change whose source grade matches. For example, bonus entry 10 whose depot grade is
// now 11, with nothing queued, becomes the depot's entry 11, and every ball of type 10 changes to
// 11 with 11's change explosion. Types whose wanted look equals their own, is 0 or is missing from
// the depot stay.
void CBallsField::ApplyImageChanges()
{
    const BallsDepot& depot = GetBallsDepot();
    struct Change {
        int old_graph_type;
        BallTypeEntryPtr entry;
        std::string explosion;
    };
    std::vector<Change> changes;
    for (BallTypeEntryPtr& e : _avail_ball_types) {
        const int current = e->is_bonus ? depot.CurrentGradeGraphType(e->graph_type) : e->graph_type;
        int wanted = current;
        for (const auto& [from, to] : _image_changes) {
            if (depot.CurrentGradeGraphType(from) == current) {
                wanted = depot.CurrentGradeGraphType(to);
                break;
            }
        }
        if (wanted == e->graph_type || wanted == 0) continue;
        auto entry = std::make_shared<BallTypeEntry>();
        if (!depot.GetEntry(wanted, *entry)) continue;
        changes.push_back({e->graph_type, entry, depot.GetExplosionWhenChange(wanted)});
        e = entry;
    }
    // The queue is cleared even when nothing changed.
    _image_changes.clear();
    for (const Change& change : changes) {
        // Balls are matched by the old graph type, since the level list already holds the new
        // entries.
        for (FieldCell& c : _field) {
            if (!c.ball || c.ball->ball_type->graph_type != change.old_graph_type) continue;
            c.ball->ChangeType(_keepers, change.entry);
            c.UpdateState();
            float cx = 0.0f, cy = 0.0f;
            if (g_LevelCfg.CellToScreenCenter(c.index, cx, cy)) FieldExplosion(change.explosion, cx, cy);
        }
    }
}

// A null ball leaves the cell's state as it was, since UpdateState returns early without a ball.
void CBallsField::PlaceBallAt(FieldCell& cell, const CBallPtr& ball)
{
    cell.ball = ball;
    if (ball) ball->SetPos(cell.x, cell.y);
    cell.UpdateState();
}

// Each move runs phases: 0 lifts and enlarges the ball and sets it moving, 1 holds, 2 flies toward
// the target, 3 holds, 4 sets it down at rest, 5 is finished. The ball stays in its source cell
// throughout; ApplyMixMoves moves it afterwards. Returns true when any move was not yet finished
// or done at the start of this call.
bool CBallsField::UpdateMixMoves(std::vector<MixMove>& moves)
{
    // The flight lifts the ball by this much and grows it by twice that while it is in the air.
    const float lift = 4.0f;
    const int hold = 20;
    bool worked = false;
    for (MixMove& m : moves) {
        if (m.done || m.phase == 5) continue;
        worked = true;
        // A move whose source lost its ball or whose target is out of range is dropped; it still
        // counts as work for this call.
        if (!HasBall(m.from) || size_t(m.to) >= _field.size() || m.to < 0) {
            m.done = true;
            continue;
        }
        CBall& ball = *_field[size_t(m.from)].ball;
        CGraphObj& obj = *ball._graph_obj;
        switch (m.phase) {
        case 0:
            SetBallState(m.from, gosMove);
            obj.SetSize(BallSide() + 2 * lift, BallSide() + 2 * lift);
            obj.Move(0.0f, -lift);
            m.phase = 1;
            m.countdown.Start(hold);
            break;
        case 1:
        case 3:
            m.countdown.Tick();
            if (m.countdown.Done()) ++m.phase;
            break;
        case 2: {
            const FieldCell& to = _field[size_t(m.to)];
            // With lift 4 a ball of side 40 flies at 48 and aims at (to.x - 4, to.y - 8).
            const float tx = to.x - lift, ty = to.y - 2 * lift;
            const float dx = tx - obj.GetX(), dy = ty - obj.GetY();
            const float distance = std::sqrt(dx * dx + dy * dy);
            // A move never slows below one pixel per update: a ball would otherwise never reach a
            // target a few pixels away (its own cell) and the field would wait for ever.
            const float step = std::max(m.speed, 1.0f);
            if (distance <= step) {
                obj.SetPos(tx, ty);
                m.arrived = true;
                m.phase = 3;
                m.countdown.Start(hold);
            } else {
                obj.Move(dx / distance * step, dy / distance * step);
            }
            // Speed falls by 4% each update until about 0.1, for example 10, 9.6, 9.216; the step
            // floor above keeps it moving.
            if (m.speed > 0.1f) m.speed *= 0.96f;
            break;
        }
        case 4:
            obj.SetSize(BallSide(), BallSide());
            obj.Move(0.0f, lift);
            SetBallState(m.from, gosDefault);
            m.phase = 5;
            break;
        default:
            break;
        }
    }
    return worked;
}

// All balls are taken out before any is placed, so a swap a to b and b to a does not overwrite
// either ball.
void CBallsField::ApplyMixMoves(const std::vector<MixMove>& moves)
{
    std::vector<CBallPtr> taken(moves.size());
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].from < 0 || size_t(moves[i].from) >= _field.size()) continue;
        taken[i] = std::move(_field[size_t(moves[i].from)].ball);
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        if (!taken[i] || moves[i].to < 0 || size_t(moves[i].to) >= _field.size()) continue;
        PlaceBallAt(_field[size_t(moves[i].to)], taken[i]);
    }
    // Sources left without a ball, and any other active empty cell, become empty.
    for (FieldCell& c : _field)
        if (!c.ball && c.state != csInactive) c.state = csEmpty;
}

// For each queued move with a ball: a moving ball is set back at rest and moved to the target when
// that is another active cell without a ball; in every other case the ball snaps back to its own
// cell.
void CBallsField::FlushMoves()
{
    while (!_pending_moves.empty()) {
        const auto [from, to] = _pending_moves.front();
        _pending_moves.pop_front();
        if (!HasBall(from)) continue;
        FieldCell& source = _field[size_t(from)];
        if (source.state == csMoving) {
            SetBallState(from, gosDefault);
            // HasBall, not the state, decides here, so a cell waiting for a slide can take the
            // ball.
            if (to != from && IsFieldCell(to) && !HasBall(to)) {
                PlaceBallAt(_field[size_t(to)], source.ball);
                source.ball.reset();
                source.state = csEmpty;
                continue;
            }
        }
        source.ball->SetPos(source.x, source.y);
        source.UpdateState();
    }
}

// Keepers are drawn as balls, covers, walls in that order. Effects are stepped here, so a busy
// cell turns back to a ball at rest in the update its effect ends.
void CBallsField::Render()
{
    _keepers.balls->Draw();
    _keepers.covers->Draw();
    _keepers.walls->Draw();
    for (FieldCell& c : _field) {
        if (c.ball)
            for (CGraphObj* obj : {c.ball->_graph_obj.get(), c.ball->_lock_obj.get(), c.ball->_box_obj.get()})
                if (obj) obj->StepEffect();
        if (c._wall_obj) c._wall_obj->StepEffect();
        c.UpdateState();
    }
}

// Inactive cells and those without a grid position are not saved; closed records disabled and
// walled cells alike. Graph states and effects are not saved, so balls come back at rest.
void CBallsField::Save(BallsFieldRecord& record) const
{
    record = BallsFieldRecord();
    for (const auto& e : _avail_ball_types) record.types.push_back(e->graph_type);
    for (const FieldCell& c : _field) {
        int column = 0, row = 0;
        if (c.state == csInactive || !g_LevelCfg.CellToPos(c.index, column, row)) continue;
        record.cells.push_back({column, row, IsClosed(c.index), c.wall_level});
        if (c.ball)
            record.balls.push_back({column, row, c.ball->ball_type->graph_type, c.ball->box_level, c.ball->lock_level});
    }
}

void CBallsField::Restore(const BallsFieldRecord& record)
{
    // Cells are rebuilt only when the grid size changed.
    if (_field.size() != size_t(std::max(0, g_LevelCfg.GetCellCount()))) {
        _field.clear();
        _field.resize(size_t(std::max(0, g_LevelCfg.GetCellCount())));
    }
    // Cells keep their walls from the level load until the saved cells overwrite them.
    Clear(true);
    // The saved types replace the ones the level load chose; their bonuses can be used, as those of a
    // level dealt anew.
    _avail_ball_types.clear();
    // Without a field user no credits are switched on; types the depot cannot fill are left out of
    // the list.
    IFieldUser* user = GetFieldUser();
    for (int graph_type : record.types) {
        auto entry = std::make_shared<BallTypeEntry>();
        if (!GetBallsDepot().GetEntry(graph_type, *entry)) continue;
        _avail_ball_types.push_back(entry);
        if (user && entry->is_bonus && entry->credit_type != 0) user->SetCreditAvailable(entry->credit_type, true);
    }
    for (const auto& saved : record.cells) {
        const int cell = g_LevelCfg.CellAt(saved.x, saved.y);
        if (cell < 0) {
            GetLog().Error("CBalls: Cell outside a field - %d , %d", saved.x, saved.y);
            continue;
        }
        // Every saved cell becomes active, its closed flag becoming disable, so a saved walled
        // cell stays unusable after its wall falls until EnableCell.
        _field[size_t(cell)].Init(this, cell, true, saved.closed, saved.wall, true);
    }
    for (const auto& saved : record.balls) {
        const int cell = g_LevelCfg.CellAt(saved.x, saved.y);
        // The type is checked before the position, so a ball with both faults logs only the type.
        if (!FindBallType(saved.graph_type)) {
            GetLog().Error("CBalls: Ball type %d not available in save", saved.graph_type);
            continue;
        }
        if (cell < 0) {
            GetLog().Error("CBalls: Ball outside a field - %d , %d", saved.x, saved.y);
            continue;
        }
        PutBallByGraphType(cell, saved.graph_type, saved.lock, saved.box, gosDefault, -1);
    }
}
