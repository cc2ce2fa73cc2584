/*
 * Keeps a stack of tile layers for each field cell, reads the stacks from a level's "Field/Cell"
 * elements and removes them one layer at a time as hits arrive. LoadLevel runs Prepare, which
 * sizes the cells and the wave slots to the level and schedules a wave. It then checks each stack
 * with FindTileStackFault, shows every top layer and counts the removable layers into _total_left.
 * HitCell only marks the shown tile dead and queues the hit. Update removes the layers, lights the
 * glow and drives the shine wave, whose slots are indexed by cell number like the cells. Save and
 * Restore keep only the shown layer index.
 */
#include "field/tiles/field_tiles.h"

#include "field/config/field_config.h"
#include "field/field_services.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Every tile look comes from the graph base gbTiles; the checks, the views and the wave all ask
// it.
const CGraphObjBase& Tiles() { return GetGraphBase(gbTiles); }

} // namespace

// Examples: {5, 0, 7} fails at layer 1, a 0 under the 7; {5, 7, 0} passes the layer test because
// its 0 has nothing above it; {5, 7, 5} fails at layer 2 by repeating the ground. Looks are
// checked only after every layer passes, so a layer fault is reported first. tfNone means the
// stack can be laid.
TileStackFault FindTileStackFault(const std::vector<int>& tiles, const CGraphObjBase& tile_set)
{
    TileStackFault fault;
    // A layer above the ground must differ from the ground. A layer without picture (tile 0) above
    // it is laid only where no picture lies above it: shown, it leaves its cell without a view, which
    // takes no hit and counts nothing; under a picture it would show once that picture broke, and
    // the layers it would leave on the field could never be hit.
    for (size_t i = 1; i < tiles.size(); ++i) {
        // Only a 0 with some non-zero tile at a higher index is caught here; zeros at the top of
        // the stack pass this test.
        const bool under_picture =
            tiles[i] == 0 && std::any_of(tiles.begin() + std::ptrdiff_t(i) + 1, tiles.end(), [](int t) { return t != 0; });
        if (tiles[i] != tiles.front() && !under_picture) continue;
        fault.kind = TileStackFault::tfInvalidLayer;
        fault.layer = i;
        fault.tile = tiles[i];
        return fault;
    }
    // Every tile needs its normal look; those above the ground are also hit (DEAD) and glow (GLOW).
    // A missing one fails the level's load, not a hit later.
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i] == 0) continue;   // a ground without picture
        for (int state : {gosDefault, gosDead, gosGlow}) {
            // The ground is never hit nor made to glow, so layer 0 needs only gosDefault.
            if (state != gosDefault && i == 0) break;
            if (tile_set.HasState(tiles[i], state)) continue;
            fault.kind = TileStackFault::tfMissingLook;
            fault.layer = i;
            fault.tile = tiles[i];
            fault.state = state;
            return fault;
        }
    }
    return fault;
}

// Only the shown layer holds a graph object. The old one is dropped before the new one is made at
// the cell's position and truncated cell size. A tile of 0 gets no object, so the cell has no view
// and tile_state stays -1. left becomes the shown index: index 2 of a three-layer stack gives 2,
// index 0 gives 0. An empty stack changes nothing.
void TileCell::ShowLayer(size_t tile_index, int state)
{
    if (_tiles.empty()) return;
    if (tile_index >= _tiles.size()) {
        VERIFY_SOFT(tile_index < _tiles.size());
        tile_index = _tiles.size() - 1;
    }
    VERIFY(_owner != NULL);
    _tiles[current].obj.reset();
    current = tile_index;
    TileLayer& layer = _tiles[current];
    tile_state = -1;
    if (layer.tile != 0) {
        const GraphObjState& action = Tiles().RequireState(layer.tile, state);
        auto new_obj = std::make_shared<CGraphObj>(&action, std::trunc(g_GameCfg.GetCellW()),
                                                   std::trunc(g_GameCfg.GetCellH()), _owner->_render_manager);
        VERIFY(new_obj != NULL);
        new_obj->SetAngle(layer.rotate);
        new_obj->SetPos(x, y);
        new_obj->SetVisible(true);
        new_obj->SetAlpha(255.0f);
        layer.obj = new_obj;
        tile_state = state;
    }
    has_view = layer.obj != nullptr;
    // A cell without a view takes no hit: the layers under its shown one are not left to break.
    left = has_view ? int(current) : 0;
}

// Each field owns its render keeper; every tile view is made with it and Render draws it.
CTilesField::CTilesField() : _render_manager(std::make_shared<CRenderKeeper>()) {}

const TileCell* CTilesField::GetCell(int cell) const
{
    // Null outside the cells, so the const getters return false, 0, -1 or null there.
    return cell >= 0 && size_t(cell) < _cells.size() ? &_cells[size_t(cell)] : nullptr;
}

void CTilesField::Prepare()
{
    _cells.clear();
    // A negative cell count gives an empty field instead of a huge size.
    _cells.resize(size_t(std::max(0, g_LevelCfg.GetCellCount())));
    for (size_t i = 0; i < _cells.size(); ++i) {
        TileCell& c = _cells[i];
        c._owner = this;
        c.index = int(i);
        g_LevelCfg.CellToScreen(c.index, c.x, c.y);
    }
    _total_left = 0;
    // One slot per cell, indexed by cell number, so the two vectors must keep the same size.
    _slots.assign(_cells.size(), Slot());
    ScheduleWave();
}

void CTilesField::LoadLevel(const CXMLNode& level_root, LevelFieldInfo& info)
{
    try {
        ReadStacks(level_root, info);
    } catch (...) {
        _cells.clear();
        _total_left = 0;
        throw;
    }
}

void CTilesField::ReadStacks(const CXMLNode& level_root, LevelFieldInfo& info)
{
    // Cells the file does not list keep empty stacks and show nothing.
    Prepare();
    bool double_puzzles = false;
    const CXMLNodeList cells = level_root.SelectNodes("Field/Cell");
    for (int i = 0; i < cells.GetLength(); ++i) {
        const CXMLNode node = cells.GetItem(i);
        const int cx = node.GetIntAttribute("x", 0);
        const int cy = node.GetIntAttribute("y", 0);
        const int cell = g_LevelCfg.CellAt(cx, cy);
        if (cell < 0) {
            GetLog().Error("CTilesField: Cell outside a file - %d , %d", cx, cy);
            continue;
        }
        std::vector<TileLayer>& stack = _cells[size_t(cell)]._tiles;
        // A cell listed twice keeps only its last listing.
        stack.clear();
        std::vector<int> tiles;
        const CXMLNodeList groups = node.SelectNodes("Group");
        for (int g = 0; g < groups.GetLength(); ++g) {
            TileLayer layer;
            layer.tile = groups.GetItem(g).GetIntAttribute("tile", 0);
            layer.rotate = float(groups.GetItem(g).GetIntAttribute("rotate", 0));
            stack.push_back(layer);
            tiles.push_back(layer.tile);
        }
        const TileStackFault fault = FindTileStackFault(tiles, Tiles());
        if (fault.kind == TileStackFault::tfInvalidLayer) {
            GetLog().Error("Game field: invalid puzzle layer %d in cell (%d, %d)", int(fault.layer), cx, cy);
            throw std::runtime_error("Found invalid puzzle layer in cell.");
        }
        if (fault.kind == TileStackFault::tfMissingLook) Tiles().RequireState(fault.tile, fault.state);   // logs, throws
        // A stack of three or more layers has at least two to remove above the ground.
        double_puzzles = double_puzzles || stack.size() >= 3;
    }
    ShowTopLayers();
    // Counted by ShowTopLayers: a stack {5, 7, 9} adds 2; one whose top is tile 0 adds nothing.
    info.n_puzzles = _total_left;
    info.was_double_puzzles = double_puzzles;
}

void CTilesField::ShowTopLayers()
{
    for (TileCell& c : _cells) {
        if (!c._tiles.empty()) c.ShowLayer(c._tiles.size() - 1, gosDefault);
        // Hits queued before are dropped with the old shown layers.
        c.pending_hits = 0;
    }
    Recount();
}

void CTilesField::Recount()
{
    _total_left = 0;
    for (const TileCell& c : _cells)
        if (c.has_view) _total_left += c.left;
}

bool CTilesField::HitCell(int cell)
{
    if (cell < 0 || size_t(cell) >= _cells.size()) return false;
    TileCell& c = _cells[size_t(cell)];
    // With left 2, two hits return true; a third returns false until Update removes a layer.
    if (!c.has_view || c.left <= 0 || c.pending_hits >= c.left) return false;
    // The death look is set once; later hits only raise pending_hits.
    if (c.tile_state != gosDead) SetTileState(cell, gosDead);
    ++c.pending_hits;
    return true;
}

void CTilesField::SetTileState(int cell, int state)
{
    if (cell < 0 || size_t(cell) >= _cells.size()) return;
    TileCell& c = _cells[size_t(cell)];
    if (!c.has_view) return;
    const int act_type = (state >= gosDefault && state <= gosGlow) ? state : gosUnknown;
    VERIFY(act_type != gosUnknown);
    TileLayer& layer = c._tiles[c.current];
    const GraphObjState& action = Tiles().RequireState(layer.tile, state);
    // The shown object only switches state; RequireState fails if the tile lacks that look.
    layer.obj->ChangeState(&action);
    c.tile_state = state;
    layer.obj->PlaySound(0);
    float cx = 0.0f, cy = 0.0f;
    if (g_LevelCfg.CellToScreenCenter(cell, cx, cy)) FieldExplosion(action.expl_alias, cx, cy);
}

void CTilesField::Update()
{
    UpdateWaves();
    // Between waves, once fewer than 4 removable layers remain, tiles in their normal look glow;
    // dead or shining tiles keep their look.
    if (!IsWaveRunning() && _total_left < 4) {
        for (TileCell& c : _cells)
            if (c.has_view && c.left > 0 && c.tile_state == gosDefault) SetTileState(c.index, gosGlow);
    }
    // Each dead cell loses one layer per Update. With current 2 and pending_hits 2, the first
    // Update shows layer 1, lowers pending_hits to 1 and kills layer 1 again. The second shows
    // layer 0 and leaves pending_hits at 0.
    for (TileCell& c : _cells) {
        if (!c.has_view || c.tile_state != gosDead) continue;
        if (c.current == 0) {
            // The ground is never removed: a death set on it from outside ends here.
            c.pending_hits = 0;
            SetTileState(c.index, gosDefault);
            continue;
        }
        c.ShowLayer(c.current - 1, gosDefault);
        --_total_left;
        if (c.pending_hits > 0) --c.pending_hits;
        if (c.pending_hits > 0) SetTileState(c.index, gosDead);
    }
}

void CTilesField::ScheduleWave()
{
    _wave_started = false;
    // IsWaveRunning turns true only when this countdown is done; _wave_started lets UpdateWaves
    // lay the slots once.
    _wave_countdown.Start(RandomInt(g_GameCfg.GetInt("wave_appear_min"), g_GameCfg.GetInt("wave_appear_max")));
    _wave_running = true;
    _wave_hold = false;
}

void CTilesField::StartWave()
{
    const int life = g_GameCfg.GetInt("wave_life");
    const int w = g_LevelCfg.GetFieldWidth();
    const int h = g_LevelCfg.GetFieldHeight();
    int delay = 0;
    // Cells are walked by diagonal d = x + y, starting at (0, 0). Each diagonal waits life + 1
    // ticks more than the one before: with wave_life 10, diagonal 1 waits 11 and diagonal 2 waits
    // 22.
    for (int d = 0; d <= w + h - 1; ++d) {
        for (int x = 0; x <= d && x < w; ++x) {
            const int cell = g_LevelCfg.CellAt(x, d - x);
            if (cell < 0 || size_t(cell) >= _slots.size()) continue;
            Slot& slot = _slots[size_t(cell)];
            // Cells reached become done; only shown tiles with a gosTimeOut look and a delay above
            // 0 wait to shine.
            slot = Slot{CFrameCountdown(), wsDone};
            const TileCell& c = _cells[size_t(cell)];
            if (c.has_view && delay > 0 && Tiles().HasState(c._tiles[c.current].tile, gosTimeOut))
                slot = Slot{CFrameCountdown(delay), wsWaiting};
        }
        delay += life + 1;
    }
}

void CTilesField::UpdateWaves()
{
    if (_wave_running && !_wave_hold) _wave_countdown.Tick();
    if (!_wave_running || !_wave_countdown.Done()) return;
    if (!_wave_started) {
        StartWave();
        _wave_started = true;
    }
    // Pausing freezes the waiting slots, but the state changes below still run, so due slots still
    // finish.
    if (!_waves_paused) {
        for (Slot& slot : _slots) {
            if (slot.state != wsWaiting) continue;
            slot.countdown.Tick();
            if (slot.countdown.Done()) slot.state = wsDue;
        }
    }
    // Stays false once no cell is waiting, due or shining; the next wave is then scheduled.
    bool going = false;
    for (TileCell& c : _cells) {
        Slot& slot = _slots[size_t(c.index)];
        if (!c.has_view) {
            slot.state = wsDone;
            continue;
        }
        switch (c.tile_state) {
        case gosDefault:
            if (slot.state == wsWaiting) {
                going = true;
            } else if (slot.state == wsDue) {
                if (Tiles().HasState(c._tiles[c.current].tile, gosTimeOut)) SetTileState(c.index, gosTimeOut);
                slot.state = wsDone;
                going = true;
            }
            break;
        case gosTimeOut:
            if (slot.state == wsWaiting) {
                going = true;
            } else if (slot.state == wsDue) {
                SetTileState(c.index, gosDefault);
                slot.state = wsDone;
                going = true;
            } else if (slot.state == wsDone) {
                // A tile that just began to shine waits wave_life ticks, then returns to its
                // normal look through the wsDue branch above.
                slot = Slot{CFrameCountdown(g_GameCfg.GetInt("wave_life")), wsWaiting};
                going = true;
            }
            break;
        // Dead or glowing tiles leave the wave.
        default:
            slot.state = wsDone;
            break;
        }
    }
    if (!going) ScheduleWave();
}

void CTilesField::Render()
{
    _render_manager->Draw();
    for (TileCell& c : _cells)
        if (c.has_view) c._tiles[c.current].obj->StepEffect();
}

void CTilesField::FinishEffects()
{
    for (TileCell& c : _cells)
        if (c.has_view) c._tiles[c.current].obj->StopEffect();
}

bool CTilesField::HasView(int cell) const
{
    const TileCell* c = GetCell(cell);
    return c && c->has_view;
}

int CTilesField::GetLeft(int cell) const
{
    const TileCell* c = GetCell(cell);
    return c ? c->left : 0;
}

int CTilesField::GetTileState(int cell) const
{
    const TileCell* c = GetCell(cell);
    return c && c->has_view ? c->tile_state : -1;
}

std::shared_ptr<CGraphObj> CTilesField::GetCellObjects(int cell) const
{
    const TileCell* c = GetCell(cell);
    return c && c->has_view ? c->_tiles[c->current].obj : nullptr;
}

int CTilesField::GetWaveSlotState(int cell) const
{
    return cell >= 0 && size_t(cell) < _slots.size() ? _slots[size_t(cell)].state : wsIdle;
}

void CTilesField::Save(TilesFieldRecord& record) const
{
    record = TilesFieldRecord();
    for (const TileCell& c : _cells) {
        int column = 0, row = 0;
        // Single-layer cells are not kept, since Restore shows their only layer anyway; cells
        // without a column and row are dropped.
        if (c._tiles.size() > 1 && g_LevelCfg.CellToPos(c.index, column, row))
            record.cells.push_back({column, row, int(c.current)});
    }
}

void CTilesField::Restore(const TilesFieldRecord& record)
{
    // Cells missing from the record stand as they did at load.
    ShowTopLayers();
    for (const auto& saved : record.cells) {
        const int cell = g_LevelCfg.CellAt(saved.x, saved.y);
        if (cell < 0 || size_t(cell) >= _cells.size()) {
            GetLog().Error("CTilesField: Cell outside a file - %d , %d", saved.x, saved.y);
            continue;
        }
        // A negative saved index shows the ground; one past the stack shows its top.
        _cells[size_t(cell)].ShowLayer(size_t(std::max(0, saved.current)), gosDefault);
    }
    Recount();
}
