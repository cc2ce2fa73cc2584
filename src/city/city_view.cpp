/*
 * Reads a city layout file into a scrolling background, two scroll arrows, a construction help
 * dialog and placed constructions, then keeps each construction's pictures, particles, curve
 * motions, fades and random animation layouts running. CCityView owns the constructions by id:
 * BuildFromCity recreates them and replays bought levels through SetConstructionUpgrade, and
 * MoveView shifts the background and every construction together. Each CConstruction builds its
 * parts lazily in Draw through EnsureParts and gives them back when far off screen. Update steps
 * fades, layouts and walkers, while Draw records mouse-over, which the view reads for hovering and
 * the held-button help.
 */
#include "city/city_view.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_memory.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_core.h"
#include "engine/core/engine_input.h"
#include "engine/particles/engine_pyro2.h"
#include "field/balls/field_ballsdepot.h"
#include "engine/render/engine_texture.h"
#include "game/game_background.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Logged with the id of a placement whose construction could not be made.
constexpr const char* kCantCreate = "\"Can't create construction.\"";

// These kinds are drawn. ChooseLayout hides a part by adding 4 to its kind and shows it again by
// subtracting 4.
bool IsShownKind(int kind) { return kind == cpBase || kind == cpHighlight || kind == cpBuiltEffect; }

// Both read the engine core with no null check, so they need it to exist.
int ScreenWidth() { return g_EngineCore->GetScreenWidth(); }
int ScreenHeight() { return g_EngineCore->GetScreenHeight(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Curves

CCurveWalker::CCurveWalker(CPath path, bool back_after_end)
    : _path(std::move(path)), _back_after_end(back_after_end)
{
    // Point 0 is the start, so the first Step returns the move from point 0 to point 1. With a
    // single point the index stays 0 and Step returns a zero move.
    if (_path.GetPointCount() > 0) _previous = _path.GetPoints()[0];
    _index = _path.GetPointCount() > 1 ? 1 : 0;
}

// Returns deltas, not positions. Tracing 4 points with back_after_end: indexes 1, 2, 3, then the
// direction turns and the index goes to 2, 1, 0, then back to 1, so no endpoint is stepped twice.
// Without it, index 0 follows 3 and the jump back to point 0 makes the loop's deltas sum to zero,
// so the part comes back to its start.
CVector2 CCurveWalker::Step()
{
    const int count = _path.GetPointCount();
    if (count < 2) return {};
    const CVector2 point = _path.GetPoints()[size_t(_index)];
    const CVector2 delta = point - _previous;
    _previous = point;
    _index += _direction;
    if (_direction > 0 && _index >= count) {
        if (_back_after_end) {
            _direction = -1;
            _index = count - 2;
        } else {
            _index = 0;
        }
    } else if (_direction < 0 && _index < 0) {
        _direction = 1;
        _index = 1;
    }
    return delta;
}

// Collects every Key's x and y and builds the path with the Curve's step attribute, which defaults
// to 0.1. An empty or unreadable file is logged and returns false, and the caller then makes no
// walker.
bool LoadCurveFile(const std::string& file, CPath& path)
{
    try {
        CXMLFile xml(file);
        const CXMLNode root = xml.SelectSingleNode("//Curve");
        std::vector<CVector2> keys;
        const CXMLNodeList list = xml.SelectNodes("//Curve/Key");
        for (int i = 0; i < list.GetLength(); ++i) {
            const CXMLNode key = list.GetItem(i);
            keys.emplace_back(key.GetFloatAttribute("x"), key.GetFloatAttribute("y"));
        }
        if (keys.empty()) {
            GetLog().Error("Error: the curve '%s' has no key; its part does not move.", file.c_str());
            return false;
        }
        return path.Build(keys, root.GetFloatAttribute("step", 0.1f));
    } catch (const std::exception& e) {
        GetLog().Error("Error: the curve '%s' cannot be read (%s); its part does not move.", file.c_str(), e.what());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// One construction

CConstruction::CConstruction(int32_t id, float x, float y) : _id(id), _x(x), _y(y)
{
    // Level 0's data, groups and box are ready at once. Its parts wait until the first Draw.
    SetLevel(0);
}

CConstruction::~CConstruction() = default;

// The level data is fetched into a local before any member changes. PrepareLevel then drops the
// old parts, so the next EnsureParts builds the new level's parts.
void CConstruction::SetLevel(int level)
{
    ConstructionUpgrade data;
    GetConstructDepot().GetUpgradeData(_id, level, data);
    _level = level;
    _data = std::move(data);
    PrepareLevel();
}

void CConstruction::PrepareLevel()
{
    _parts.clear();
    _groups.clear();
    _group = 0;
    _layout = 0;
    _cycles = 0;
    _origin_dx = _data.offset_x;
    _origin_dy = _data.offset_y;
    _help_page = _data.help_page;
    // Layout groups in the catalogue's order of group ids, each with its layouts in file order.
    for (int32_t gid : _data.group_ids) {
        LayoutGroup group;
        group.id = gid;
        for (const ConstructionLayout& layout : _data.layouts)
            if (layout.group_id == gid) {
                group.layouts.push_back(layout);
                // The sum of the weights is the range that ChooseLayout draws from.
                group.total_probability += layout.probability;
            }
        _groups.push_back(std::move(group));
    }
    ComputeBox();
}

// Builds one part per layer of the current level, placed at the construction's position plus the
// level offset plus the layer offset. A level with no layers leaves _parts empty, so the check
// passes again on every call and builds nothing.
void CConstruction::EnsureParts()
{
    if (!_parts.empty()) return;
    for (const ConstructionLayer& layer : _data.layers) {
        ConstructionPart part;
        part.kind = layer.type;
        part.offset_x = _data.offset_x + layer.offset_x;
        part.offset_y = _data.offset_y + layer.offset_y;
        const float px = _x + part.offset_x;
        const float py = _y + part.offset_y;
        if (!layer.graphics.texture.empty()) {
            part.sprite = std::make_unique<CSprite>();
            part.sprite->Init(px, py, layer.graphics);
            // Built effects wait for the built animation; the others loop.
            if (part.kind == cpBuiltEffect) part.sprite->FinishAnimation();
        }
        part.particle_alias = layer.particle_alias;
        if (!part.particle_alias.empty()) {
            part.pyro = std::make_unique<CPyro2>();
            // Built effects get their pyro now, but no emitter until StartBuiltEffects.
            if (part.kind != cpBuiltEffect) {
                part.emitter_id = part.pyro->AddEmitter(part.particle_alias, px, py);
                part.has_emitter = true;
            }
        }
        // A curve that fails to load leaves the part standing still.
        if (layer.has_move) {
            CPath path;
            if (LoadCurveFile(layer.curve_file, path))
                part.walker = std::make_unique<CCurveWalker>(std::move(path), layer.back_after_end);
        }
        _parts.push_back(std::move(part));
    }
    if (!_groups.empty()) {
        // With layouts, every picture plays single passes, so that the passes can be counted.
        for (ConstructionPart& part : _parts)
            if ((part.kind == cpBase || part.kind == cpHighlight) && part.sprite) part.sprite->PlayAnimation(1);
    }
    // New sprites take the current fade alphas at once, so a part built mid-fade does not flash at
    // full alpha.
    ApplyAlphas();
}

// The level and its data stay. The next Draw rebuilds the parts through EnsureParts from the first
// layout.
void CConstruction::ReleaseParts()
{
    // Built again, the parts start over as a new level does.
    _parts.clear();
    _group = 0;
    _layout = 0;
    _cycles = 0;
}

// Example: x 100, level offset 10, layer offset 5 and a picture 64 wide give left 115 and right
// 179. Only textured layers count. With none, the box collapses to the point (x, y) with width 0.
// The view uses the box for scroll distances and for releasing far constructions.
void CConstruction::ComputeBox()
{
    // The pictures' boxes as their sprites lay them out, from the catalogue's sizes.
    bool any = false;
    for (const ConstructionLayer& layer : _data.layers) {
        if (layer.graphics.texture.empty()) continue;
        const float left = _x + _data.offset_x + layer.offset_x;
        const float top = _y + _data.offset_y + layer.offset_y;
        const float right = left + float(layer.graphics.width);
        const float bottom = top + float(layer.graphics.height);
        if (!any) {
            _min_x = left, _min_y = top, _max_x = right, _max_y = bottom;
            any = true;
        } else {
            _min_x = std::min(_min_x, left);
            _min_y = std::min(_min_y, top);
            _max_x = std::max(_max_x, right);
            _max_y = std::max(_max_y, bottom);
        }
    }
    if (!any) _min_x = _max_x = _x, _min_y = _max_y = _y;
    _width = _max_x - _min_x;
}

// The box moves with the position, so ComputeBox is not needed. Parts not yet made will be built
// at the new _x and _y.
void CConstruction::Move(float dx, float dy)
{
    _x += dx;
    _y += dy;
    _min_x += dx;
    _max_x += dx;
    _min_y += dy;
    _max_y += dy;
    for (ConstructionPart& part : _parts) {
        if (part.sprite) part.sprite->Move(dx, dy);
        if (part.pyro) part.pyro->Move(dx, dy);
    }
}

// Base and inactive base pictures take the base alpha, highlight pictures take the highlight
// alpha, and built-effect pictures are left as they are.
void CConstruction::ApplyAlphas()
{
    for (ConstructionPart& part : _parts) {
        if (!part.sprite) continue;
        if (part.kind == cpBase || part.kind == cpBaseInactive) part.sprite->SetAlpha(uint32_t(_base_alpha));
        else if (part.kind == cpHighlight || part.kind == cpHighlightInactive) part.sprite->SetAlpha(uint32_t(_highlight_alpha));
    }
}

void CConstruction::StartBuiltEffects()
{
    for (ConstructionPart& part : _parts) {
        if (part.kind != cpBuiltEffect) continue;
        if (part.sprite) part.sprite->PlayAnimation(1);
        if (part.pyro) {
            part.pyro->Clear();
            part.emitter_id = part.pyro->AddEmitter(part.particle_alias, _x + part.offset_x, _y + part.offset_y);
            part.has_emitter = true;
        }
    }
}

// vsBuilt starts both alphas at 0, fading in, with two highlight blinks. It makes the parts if
// needed so the built effects can start. A hover during vsBuilt is ignored, and any other value
// becomes vsIdle at full base alpha.
void CConstruction::SetVisualState(int state)
{
    switch (state) {
    case vsBuilt:
        _base_alpha = 0;
        _base_fade = bfIn;
        _highlight_alpha = 0;
        _highlight_fade = hfIn;
        _blink_count = 2;
        if (_built) EnsureParts();
        StartBuiltEffects();
        break;
    case vsHovered:
        if (_visual_state == vsBuilt) return;   // the built animation plays to its end
        _highlight_requested = true;
        _highlight_fade = hfIn;
        break;
    default:
        state = vsIdle;
        _highlight_requested = false;
        _base_alpha = 255;
        _highlight_alpha = 0;
        _base_fade = bfNone;
        _highlight_fade = hfNone;
        _blink_count = 0;
        break;
    }
    _visual_state = state;
    ApplyAlphas();
}

// One frame of fades. In vsBuilt with _blink_count 2, the highlight rises and falls twice: each
// arrival at 255 turns it out and lowers the count (2 to 1, then 1 to 0), and each arrival at 0
// with a count left turns it in again. The second fall to 0 ends it, and once the base has also
// reached 255 the state returns to idle.
void CConstruction::StepFades()
{
    bool base_done = _base_fade == bfNone;
    if (_base_fade == bfIn) {
        _base_alpha = std::min(255, _base_alpha + kBaseAlphaStep);
        if (_base_alpha == 255) _base_fade = bfNone, base_done = true;
    } else if (_base_fade == bfOut) {
        _base_alpha = std::max(0, _base_alpha - kBaseAlphaStep);
        if (_base_alpha == 0) _base_fade = bfNone, base_done = true;
    }
    bool highlight_done = false;
    const int was = _highlight_fade;
    if (_highlight_fade == hfIn) {
        _highlight_alpha = std::min(255, _highlight_alpha + kHighlightAlphaStep);
        highlight_done = _highlight_alpha == 255;
    } else if (_highlight_fade == hfOut) {
        _highlight_alpha = std::max(0, _highlight_alpha - kHighlightAlphaStep);
        highlight_done = _highlight_alpha == 0;
    }

    if (_visual_state == vsBuilt) {
        if (highlight_done) {
            if (_blink_count == 0) {
                _highlight_fade = hfNone;
            } else if (was == hfIn) {
                _highlight_fade = hfOut;
                --_blink_count;
            } else {
                _highlight_fade = hfIn;
            }
        }
        if (_highlight_fade == hfNone && base_done) {
            SetVisualState(vsIdle);
            return;
        }
    } else if (_visual_state == vsHovered) {
        // A hover fades out as soon as it is no longer requested or the mouse has left. It ends in
        // idle at alpha 0, and a finished fade-in holds at 255.
        if (!(_highlight_requested && _mouse_over) && _highlight_fade != hfOut) _highlight_fade = hfOut;
        if (_highlight_fade == hfOut && _highlight_alpha == 0) {
            SetVisualState(vsIdle);
            return;
        }
        if (highlight_done && was == hfIn) _highlight_fade = hfNone;
    }
    ApplyAlphas();
}

// Returns the first layout marked base, or 0 when none is.
int CConstruction::DefaultLayout(const LayoutGroup& group) const
{
    for (size_t i = 0; i < group.layouts.size(); ++i)
        if (group.layouts[i].base) return int(i);
    // A group without a base layout starts over with its first one.
    return 0;
}

// Weighted pick. With weights 30 and 70, r 45 misses the first (45 is not under 30), becomes 15,
// and falls in the second. The default stays in three cases: the pick repeats the current layout
// within a group, a group change lands on a layout that is not base, or r is covered by no weight.
// All shown parts are then hidden, and only the chosen layout's members are shown again, with
// member indexes out of range skipped.
void CConstruction::ChooseLayout(bool group_change)
{
    const LayoutGroup& group = _groups[size_t(_group)];
    if (group.layouts.empty()) return;
    int chosen = DefaultLayout(group);
    int r = RandomInt(0, group.total_probability);
    for (size_t i = 0; i < group.layouts.size(); ++i) {
        const ConstructionLayout& layout = group.layouts[i];
        if (r < layout.probability) {
            const bool current = !group_change && int(i) == _layout;
            if (!current && !(group_change && !layout.base)) chosen = int(i);
            break;
        }
        r -= layout.probability;
    }
    _layout = chosen;
    for (ConstructionPart& part : _parts)
        if (IsShownKind(part.kind)) part.kind += 4;
    for (const auto& member : group.layouts[size_t(_layout)].members) {
        if (member.first < 0 || size_t(member.first) >= _parts.size()) continue;
        ConstructionPart& part = _parts[size_t(member.first)];
        if (part.kind >= cpBaseInactive) part.kind -= 4;
        if (part.kind == cpBase && part.sprite) part.sprite->PlayAnimation(1);
    }
    _cycles = 0;
}

// Counts cycles and decides what plays next. Up to min_cycles the same layout always replays.
// Below max_cycles a random draw may replay it again. Otherwise a base layout may switch to
// another group, with a lower chance when leaving group 0. Any other case picks a layout within
// the same group.
void CConstruction::StepLayouts()
{
    if (_groups.empty() || _groups[size_t(_group)].layouts.empty()) return;
    // A cycle ends when every shown picture has ended its pass.
    bool any = false;
    for (const ConstructionPart& part : _parts) {
        if ((part.kind != cpBase && part.kind != cpHighlight) || !part.sprite) continue;
        any = true;
        // A single picture still playing means the cycle has not ended yet.
        if (part.sprite->IsPlaying()) return;
    }
    if (!any) return;
    ++_cycles;
    const ConstructionLayout& layout = _groups[size_t(_group)].layouts[size_t(_layout)];
    auto restart = [this] {
        for (ConstructionPart& part : _parts)
            if (part.kind == cpBase && part.sprite) part.sprite->PlayAnimation(1);
    };
    if (_cycles <= layout.min_cycles) {
        restart();
        return;
    }
    if (_cycles < layout.max_cycles && RandomInt(1, 100) >= 50) {
        restart();
        return;
    }
    if (layout.base && _groups.size() > 1 && RandomInt(1, 100) < (_group == 0 ? 10 : 50)) {
        // Draws among the other groups only. With 3 groups and current group 1, next comes from
        // 0..1, and a 1 is raised to 2.
        int next = RandomInt(0, int(_groups.size()) - 2);
        if (next >= _group) ++next;
        _group = next;
        ChooseLayout(true);
        // A group change replays the built fade-in and blinks.
        SetVisualState(vsBuilt);
    } else {
        ChooseLayout(false);
    }
    restart();
}

// Only built constructions change. Walker deltas move sprites and particles but not the box, so
// hovering and culling still use the level's layout.
void CConstruction::Update()
{
    if (!_built) return;
    if (_visual_state != vsIdle) StepFades();
    StepLayouts();
    for (ConstructionPart& part : _parts) {
        if (!part.walker) continue;
        const CVector2 d = part.walker->Step();
        if (part.sprite) part.sprite->Move(d.x, d.y);
        if (part.pyro) part.pyro->Move(d.x, d.y);
    }
}

// _mouse_over is cleared first, so a construction that is not built, or is off screen, never
// counts as hovered. Parts are made only for constructions that overlap the screen horizontally.
// Without a mouse the test point is (-1, -1). The first drawn picture that contains the point
// wins, tested with its polygon when that is enabled and not empty, and with its rectangle
// otherwise.
void CConstruction::Draw()
{
    _mouse_over = false;
    if (!_built) return;
    if (_min_x > float(ScreenWidth()) || _max_x < 0.0f) return;
    EnsureParts();
    const float mx = g_Mouse ? float(g_Mouse->GetX()) : -1.0f;
    const float my = g_Mouse ? float(g_Mouse->GetY()) : -1.0f;
    for (ConstructionPart& part : _parts) {
        if (!IsShownKind(part.kind)) continue;
        if (part.kind == cpBuiltEffect && !(part.sprite && part.sprite->IsPlaying())) {
            // the effect's particles may outlive its picture
            if (part.pyro) part.pyro->Render();
            continue;
        }
        if (part.pyro) part.pyro->Render();
        if (!part.sprite) continue;
        part.sprite->Draw();
        if (_mouse_over || !part.sprite->IsVisible()) continue;
        const CPolygon& poly = part.sprite->GetPolygon();
        if (part.sprite->IsPolygonEnabled() && !poly.IsEmpty()) {
            _mouse_over = poly.IsPointInside(mx, my);
        } else {
            const FRect& r = part.sprite->GetRect();
            _mouse_over = mx >= r.left && mx < r.right && my >= r.top && my < r.bottom;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Help dialog

CCityHelpDialog::~CCityHelpDialog() = default;

// A page of 0 or less hides the dialog. A larger page is clamped to the last one: with 3 pages,
// page 5 shows index 2.
void CCityHelpDialog::ShowPage(int page)
{
    if (page <= 0) {
        HideImmediately();
        return;
    }
    if (auto pages = std::dynamic_pointer_cast<CMenuPageControl>(FindControl("ID_PAGES"))) {
        const int count = int(pages->GetPages().size());
        if (count > 0) pages->SetPage(size_t(std::min(page, count - 1)));
    }
    if (!IsShown()) ShowImmediately();
}

// ---------------------------------------------------------------------------------------------
// The view

CCityView::CCityView() = default;
CCityView::~CCityView() = default;

// Hovering is turned back on, any help is closed and scrolling is off until BuildFromCity decides
// it, then the default file is reread.
void CCityView::ResetVisualization()
{
    GetLog().Message("Reset city visualization...");
    _hover_enabled = true;
    _help_shown = false;
    _scroll_enabled = false;
    Load();
}

void CCityView::Load() { Load(kFile); }

// Everything is dropped before reading, so a failed read leaves only what was read before the
// failure.
void CCityView::Load(const std::string& file)
{
    _constructions.clear();
    _hovered.reset();
    _placements.clear();
    _background.reset();
    _left_arrow.reset();
    _right_arrow.reset();
    _help.ClearControls();
    try {
        LoadFile(file);
    } catch (const std::exception& e) {
        // The scene goes on with what was read (at worst an empty city).
        GetLog().Error("Error: the city '%s' cannot be shown in full (%s).", file.c_str(), e.what());
    }
}

void CCityView::LoadFile(const std::string& file)
{
    CXMLFile xml(file);
    const CXMLNode root = xml.SelectSingleNode("//City");
    // The root and the background are required. The arrows and the help dialog may be missing.
    VERIFY(root.IsValid());

    BackgroundDesc desc;
    LoadBackgroundDesc(root.SelectSingleNode("Background"), desc);
    _background = CreateComplexBackground();
    VERIFY(_background.get() != NULL);
    _background->Create(desc);
    _bg_width = desc.width;
    _bg_height = desc.height;
    _start_x = desc.start_x;
    _start_y = desc.start_y;

    auto arrow = [&root](const char* name) -> std::shared_ptr<CSprite> {
        const CXMLNode node = root.SelectSingleNode(name);
        if (!node.IsValid()) return nullptr;
        GraphicsDesc g;
        ReadGraphics(node, g);
        auto sprite = std::make_shared<CSprite>();
        sprite->Init(node.GetFloatAttribute("pos_x"), node.GetFloatAttribute("pos_y"), g);
        return sprite;
    };
    _left_arrow = arrow("LeftScrollArrow");
    _right_arrow = arrow("RightScrollArrow");

    const CXMLNode help = root.SelectSingleNode("ConstructionsHelpDialog");
    if (help.IsValid()) _help.Load(help);
    else GetLog().Error("Error: '%s' has no ConstructionsHelpDialog; the constructions show no help.", file.c_str());

    const CXMLNodeList list = root.SelectNodes("Constructions/Construction");
    for (int i = 0; i < list.GetLength(); ++i) {
        const CXMLNode n = list.GetItem(i);
        // Placements are kept so that CreateConstructions can rebuild the city from them later.
        _placements.push_back({n.GetIntAttribute("id"), n.GetIntAttribute("pos_x"), n.GetIntAttribute("pos_y")});
    }
    CreateConstructions();
}

void CCityView::CreateConstructions()
{
    _constructions.clear();
    _hovered.reset();
    const float vx = _background ? _background->GetViewX() : 0.0f;
    const float vy = _background ? _background->GetViewY() : 0.0f;
    for (const Placement& p : _placements) {
        // Positions are picture pixels; on the screen they sit against the view point.
        const float x = float(p.pos_x) - vx;
        const float y = float(p.pos_y) - vy;
        std::shared_ptr<CConstruction> construction;
        try {
            construction = std::make_shared<CConstruction>(p.id, x, y);
        } catch (const std::exception&) {
            // One construction the catalogue lacks leaves the rest of the city standing.
            GetLog().Error("Error: %s (id %d)", kCantCreate, p.id);
            continue;
        }
        _constructions[p.id] = construction;
    }
}

CConstruction* CCityView::GetConstruction(int32_t id) const
{
    const auto it = _constructions.find(id);
    return it == _constructions.end() ? nullptr : it->second.get();
}

// Rebuilds everything from the entries, regular constructions first and bonus ones second, and
// skips entries with a negative upgrade. A regular entry with upgrade 2 gets three calls: build,
// then levels 1 and 2. A bonus entry is only built. Balls brought by regular constructions are
// marked not enabled. Scrolling turns on when any built construction is off screen; otherwise the
// view returns to its start point.
void CCityView::BuildFromCity(const std::vector<CityViewEntry>& entries)
{
    CreateConstructions();
    GetBallsDepot().ResetAvailable();
    _hover_enabled = true;
    if (_help_shown) {
        _help.ShowPage(0);
        if (g_Mouse) g_Mouse->ShowSystemCursor(true);
    }
    _help_shown = false;
    for (bool bonus : {false, true}) {
        for (const CityViewEntry& e : entries) {
            if (e.bonus != bonus || e.upgrade < 0) continue;
            CConstruction* c = GetConstruction(e.construct_id);
            if (!c) {
                GetLog().Error("Error: the city view has no construction %d; it is not shown.", e.construct_id);
                continue;
            }
            const int top = bonus ? 0 : e.upgrade;
            for (int level = 0; level <= top; ++level) SetConstructionUpgrade(e.construct_id, false);
            if (!bonus) {
                const ConstructionInfo* info = GetConstructDepot().Find(e.construct_id);
                if (info && info->brings_ball) GetBallsDepot().SetEnabled(info->ball_graph_type, false);
            }
            c->SetVisualState(CConstruction::vsIdle);
        }
    }
    _scroll_enabled = false;
    for (const auto& [id, c] : _constructions)
        if (c->IsBuilt() && GetScrollDistanceTo(id) != 0.0f) _scroll_enabled = true;
    if (!_scroll_enabled && _background)
        MoveView(float(_start_x) - _background->GetViewX(), float(_start_y) - _background->GetViewY());
}

// The first call builds the construction and sets the ball it brings; each later call raises the
// level until the catalogue's last level. Once scrolling is on it stays on until BuildFromCity
// works it out again.
void CCityView::SetConstructionUpgrade(int32_t id, bool animate)
{
    CConstruction* c = GetConstruction(id);
    if (!c) {
        GetLog().Error("Error: the city view has no construction %d to build.", id);
        return;
    }
    if (!c->IsBuilt()) {
        ConstructionInfo info;
        // Only a construction that brings a ball changes the balls in play.
        if (GetConstructDepot().GetConstruction(id, info) && info.brings_ball)
            GetBallsDepot().SetAvailable(info.ball_graph_type, info.ball_available);
        c->SetBuilt(true);
    } else if (c->GetLevel() + 1 < GetConstructDepot().GetLevelCount(id)) {
        c->SetLevel(c->GetLevel() + 1);
    } else {
        // The top level stays: the catalogue has nothing higher to show.
        GetLog().Error("Error: construction %d has no level above %d; it stays as it is.", id, c->GetLevel());
    }
    if (animate) c->SetVisualState(CConstruction::vsBuilt);
    if (!_scroll_enabled) EnableScrollFor(*c);
}

void CCityView::EnableScrollFor(const CConstruction& c)
{
    if (c.IsBuilt() && GetScrollDistanceTo(c.GetId()) != 0.0f) _scroll_enabled = true;
}

// Returns the move that centres the construction. On an 800-pixel screen, a construction at left
// 900 and 100 wide has its centre at 950, so the result is 950 - 400 = 550. A construction fully
// on screen gives 0, and while scrolling is off so does one within kScrollBand of the edges.
float CCityView::GetScrollDistanceTo(int32_t id) const
{
    const CConstruction* c = GetConstruction(id);
    if (!c) {
        GetLog().Error("Error: the city view has no construction %d to scroll to.", id);
        return 0.0f;
    }
    const float w = float(ScreenWidth());
    const float x = c->GetLeft();
    const float right = x + c->GetWidth();
    const float centre = x + c->GetWidth() / 2.0f;
    if (x >= -float(kScrollBand) && right < w + float(kScrollBand) && !_scroll_enabled) return 0.0f;
    if (x < 0.0f || right >= w) return centre - float(ScreenWidth() / 2);
    return 0.0f;
}

void CCityView::MoveView(float dx, float dy)
{
    if (!_background) return;
    const float old_x = _background->GetViewX();
    const float old_y = _background->GetViewY();
    // The move is cut to whole pixels, and the background may clamp it. The constructions follow
    // only the shift actually applied, in the opposite direction, so they stay on their picture
    // pixels.
    _background->Scroll(float(int(dx)), float(int(dy)));
    const float ax = _background->GetViewX() - old_x;
    const float ay = _background->GetViewY() - old_y;
    if (ax == 0.0f && ay == 0.0f) return;
    for (auto& [id, c] : _constructions) c->Move(-ax, -ay);
    _moved = true;
    // The frame of the move lets ReleaseOutOfView tell when the view has stood still.
    _moved_frame = g_EngineCore ? g_EngineCore->GetFrameCount() : 0;
}

void CCityView::Scroll(float dx, float dy)
{
    if (!_scroll_enabled || _help_shown) return;
    MoveView(dx, dy);
}

// The band runs from row 91 to ScreenHeight() - 72. On an 800-wide screen, x below 61 gives -5 and
// x at 739 or above gives 5.
int CCityView::GetEdgeScrollStep(int x, int y) const
{
    if (y < 91 || y >= ScreenHeight() - 71) return 0;
    if (x < 61) return -5;                    // toward the city's left side
    if (x >= ScreenWidth() - 61) return 5;    // toward its right side
    return 0;
}

bool CCityView::IsLeftArrowShown() const
{
    return _left_arrow && _scroll_enabled && _input_enabled && _background && _background->GetViewX() > 0.0f;
}

bool CCityView::IsRightArrowShown() const
{
    // With a background 2400 wide on an 800 screen, the right arrow shows until the view reaches x
    // 1600.
    return _right_arrow && _scroll_enabled && _input_enabled && _background &&
           _background->GetViewX() < float(_bg_width - ScreenWidth());
}

void CCityView::DrawArrows()
{
    if (IsLeftArrowShown()) _left_arrow->Draw();
    if (IsRightArrowShown()) _right_arrow->Draw();
}

void CCityView::UpdateConstructions()
{
    for (auto& [id, c] : _constructions) c->Update();
}

bool CCityView::IsBuildAnimationRunning() const
{
    for (const auto& [id, c] : _constructions)
        if (c->GetVisualState() == CConstruction::vsBuilt) return true;
    return false;
}

// Later constructions in map order win the hover candidate. A construction whose left edge is more
// than two screens to the right, or whose right edge is more than one screen to the left, gives
// back its parts unless it is the hovered one, and the texture cache then drops what is unused.
void CCityView::Draw()
{
    if (_background) _background->Update(true);
    std::shared_ptr<CConstruction> candidate;
    bool released = false;
    const float w = float(ScreenWidth());
    for (auto& [id, c] : _constructions) {
        c->Draw();
        if (!_help_shown && _hover_enabled && c->IsMouseOver()) candidate = c;
        // A construction a screen or more away from the view gives its pictures back.
        if (c->HasParts() && (c->GetLeft() > 2.0f * w || c->GetLeft() + c->GetWidth() < -w) && c != _hovered) {
            c->ReleaseParts();
            released = true;
        }
    }
    if (released) {
        CTextureCacher::Instance().ReleaseUnused();
        ReturnFreedMemory();
    }
    ReleaseOutOfView();
    DrawArrows();

    // The candidate is set to hovered again each frame. A new candidate withdraws the highlight
    // request of the one before it.
    if (!_help_shown && candidate) {
        candidate->SetVisualState(CConstruction::vsHovered);
        if (candidate != _hovered) {
            if (_hovered) _hovered->RequestHighlight(false);
            _hovered = candidate;
        }
        // Button 1 held over a construction that has a help page opens that page, pins the mouse
        // at the press point and hides the system cursor. The help closes and the cursor returns
        // once the button is up, hovering is off, or there is no mouse.
        if (g_Mouse && g_Mouse->IsButtonDown(1) && _hover_enabled && candidate->GetHelpPage() > 0) {
            _help.ShowPage(candidate->GetHelpPage());
            _anchor_x = float(g_Mouse->GetX());
            _anchor_y = float(g_Mouse->GetY());
            g_Mouse->ShowSystemCursor(false);
            _help_shown = true;
        }
    }
    if (_help_shown) {
        if (g_Mouse) g_Mouse->SetPosition(int(_anchor_x), int(_anchor_y));
        if (!g_Mouse || !g_Mouse->IsButtonDown(1) || !_hover_enabled) {
            _help.ShowPage(0);
            if (g_Mouse) g_Mouse->ShowSystemCursor(true);
            _help_shown = false;
        }
    }
    if (!_hover_enabled && _hovered) {
        _hovered->RequestHighlight(false);
        _hovered.reset();
    }
    if (_help_shown) _help.Process();
}

// Runs only after a move, and at most once every kIdleSweepFrames frames; a frame count that went
// backwards sweeps at once. Once the last move is more than kIdleFrames + kIdleSweepFrames frames
// old, sweeping stops until the next move.
void CCityView::ReleaseOutOfView()
{
    if (!_moved || !g_EngineCore) return;
    const uint32_t frame = g_EngineCore->GetFrameCount();
    if (frame - _swept_frame < kIdleSweepFrames && frame >= _swept_frame) return;
    _swept_frame = frame;
    CTextureCacher::Instance().ReleaseIdle(frame, kIdleFrames);
    // Once the view has stood still long enough, what it left is gone.
    if (frame - _moved_frame > kIdleFrames + kIdleSweepFrames || frame < _moved_frame) _moved = false;
}

// Every construction gives back its parts, and the view rebuilds them on the next Draw.
void CCityView::ReleasePictures()
{
    for (auto& [id, c] : _constructions) c->ReleaseParts();
    CTextureCacher::Instance().ReleaseUnused();
    ReturnFreedMemory();
}

// Unlike Load, placements stay, but nothing is rebuilt until the next load.
void CCityView::Release()
{
    _constructions.clear();
    _hovered.reset();
    _left_arrow.reset();
    _right_arrow.reset();
    _background.reset();
    _help.ClearControls();
}

// One view for the whole program; CCityScene binds its _view reference to this same object.
CCityView& GetCityView()
{
    static CCityView view;
    return view;
}
