/*
 * Holds the game's and the current level's configuration and the cell geometry built on them.
 * CGameCfg registers defaults, Load reads the settings file, LoadFrom clamps unusable values and
 * Cache copies the often-read ones into fields; the getters read only those copies, so every
 * change to the store must be followed by Cache. CLevelCfg reads a level's keys into a copy and
 * takes it only when the field size fits. The free functions check a level root on a fresh
 * CLevelCfg, leaving the globals untouched, so a level that gives no size reads as 0 x 0.
 */
#include "field/config/field_config.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>

CGameCfg g_GameCfg;
CLevelCfg g_LevelCfg;

namespace {

const char* const kGameCfgFile = "Settings\\GameCFG.xml";
// Index i holds the shortest chain that makes i + 1 multiballs; Cache copies them into _min_chain
// in this order.
const char* const kMinChainKeys[3] = {"min_chain_for_1_multiballs", "min_chain_for_2_multiballs",
                                      "min_chain_for_3_multiballs"};

// For n = 3 the key is "sample_multiball_appear_3".
std::string MultiballSampleKey(int n)
{
    return "sample_multiball_appear_" + std::to_string(n);
}

} // namespace

CGameCfg::CGameCfg()
{
    _store.Register("cell_w", 36.0f);
    _store.Register("cell_h", 36.0f);
    _store.Register("ball_w", 36.0f);
    _store.Register("ball_h", 36.0f);
    _store.Register("move_ball_speed", 8.5f);
    _store.Register("ball_grow_time", 10.0f);
    _store.Register("score_for_life", 20000);
    _store.Register("start_lives", 3);
    _store.Register("line_size", 3);
    _store.Register(kMinChainKeys[0], 5);
    _store.Register(kMinChainKeys[1], 9);
    _store.Register(kMinChainKeys[2], 13);
    for (int n = 1; n <= 8; ++n) _store.Register(MultiballSampleKey(n), "mlty_appear");
    _store.Register("bonus_res_multiplier", 10);
    _store.Register("m_panel_speed", 14.0f);
    _store.Register("wave_life", 30);
    _store.Register("wave_appear_min", 20000);
    _store.Register("wave_appear_max", 40000);
    // Caching here lets the getters return the defaults even before any Load.
    Cache();
}

void CGameCfg::Load()
{
    CXMLNode config_node;
    // A failed read is only logged here; config_node then stays invalid and the check below stops
    // the load.
    try {
        CXMLFile file(kGameCfgFile);
        config_node = file.SelectSingleNode("//GameCFG");
    } catch (const std::exception& e) {
        GetLog().Error("Error: game configuration %s not read: %s", kGameCfgFile, e.what());
    }
    VERIFY(config_node.IsValid());
    LoadFrom(config_node);
}

void CGameCfg::LoadFrom(const CXMLNode& node)
{
    _store.ReadAttributes(node);
    // Values the field cannot work with are put right here, once, with a warning: a cell or ball
    // without a size, a chain of one ball, waves that come before the level starts.
    const auto at_least = [this](const char* key, float least) {
        const float v = _store.GetFloat(key);
        // Written as a negated comparison so that a NaN also counts as out of range and is
        // replaced.
        if (!(v >= least)) {
            GetLog().Warning("Warning: GameCFG.xml: %s = %g is out of range, %g used.", key, double(v), double(least));
            _store.SetAny(key, least);
        }
    };
    const auto at_least_int = [this](const char* key, int least) {
        const int v = _store.GetInt(key);
        if (v < least) {
            GetLog().Warning("Warning: GameCFG.xml: %s = %d is out of range, %d used.", key, v, least);
            _store.SetInt(key, least);
        }
    };
    at_least("cell_w", 1.0f);
    at_least("cell_h", 1.0f);
    at_least("ball_w", 1.0f);
    at_least("ball_h", 1.0f);
    at_least("move_ball_speed", 0.1f);
    at_least("ball_grow_time", 1.0f);
    at_least_int("line_size", 2);
    at_least_int("wave_life", 0);
    at_least_int("wave_appear_min", 1);
    // Clamped after wave_appear_min, so it is compared with the corrected minimum: min 0 and max 0
    // become 1 and 1.
    at_least_int("wave_appear_max", _store.GetInt("wave_appear_min"));
    // Only warned about; the value is kept as read.
    if (_store.GetInt("score_for_life") <= 0)
        GetLog().Warning("Warning: GameCFG.xml: score_for_life = %d, no extra lives are given for score.",
                         _store.GetInt("score_for_life"));
    // Runs after the clamping, so the cached sizes and line size are the corrected ones.
    Cache();
}

void CGameCfg::Cache()
{
    _cell_w = _store.GetFloat("cell_w");
    _cell_h = _store.GetFloat("cell_h");
    _ball_w = _store.GetFloat("ball_w");
    _ball_h = _store.GetFloat("ball_h");
    _line_size = _store.GetInt("line_size");
    for (int i = 0; i < 3; ++i) _min_chain[i] = _store.GetInt(kMinChainKeys[i]);
    for (int n = 1; n <= 8; ++n) _multiball_samples[n - 1] = _store.GetString(MultiballSampleKey(n));
}

int CGameCfg::GetMultiballCount(int chain_length) const
{
    // With the defaults 5, 9 and 13 a chain of 4 gives 0, 5 to 8 give 1, 9 to 12 give 2, and 13 or
    // more give 3.
    if (chain_length < _min_chain[0]) return 0;
    if (chain_length < _min_chain[1]) return 1;
    if (chain_length < _min_chain[2]) return 2;
    return 3;
}

const std::string& CGameCfg::GetMultiballSample(int n) const
{
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    return _multiball_samples[n - 1];
}

CLevelCfg::CLevelCfg()
{
    // A zero default lets a fresh CLevelCfg report a level without a size as 0 x 0, while the
    // global keeps the size of the level loaded before.
    _store.Register("field_width", 0);
    _store.Register("field_height", 0);
    _store.Register("field_pos_x", 100);
    _store.Register("field_pos_y", 100);
    _store.Register("allow_ball_types", 5);
    _store.Register("allow_bonus_types", 1);
    _store.Register("bonus_probability", 0);
    _store.Register("forced_match_probability", 0);
    _store.Register("ordinary_locked_probability", 0);
    _store.Register("double_locked_probability", 0);
    _store.Register("ordinary_boxed_probability", 0);
    _store.Register("double_boxed_probability", 0);
}

CVariableRegistry CLevelCfg::ReadLevelKeys(const CXMLNode& level_root) const
{
    // Starts from the held values, so keys the level does not give keep them; "Field" is read
    // after "Config" and wins on a shared key.
    CVariableRegistry store = _store;
    for (const char* element : {"Config", "Field"}) {
        const CXMLNode node = level_root.SelectSingleNode(element);
        if (node.IsValid()) store.ReadAttributes(node);
    }
    return store;
}

bool CLevelCfg::FieldSizeFits(int width, int height)
{
    return width >= 1 && height >= 1 && width <= kMaxFieldSide && height <= kMaxFieldSide;
}

void CLevelCfg::Load(const CXMLNode& level_root)
{
    // Read into a copy first, so that a level with an impossible size leaves the values held.
    CVariableRegistry store = ReadLevelKeys(level_root);
    const int w = store.GetInt("field_width");
    const int h = store.GetInt("field_height");
    if (!FieldSizeFits(w, h)) {
        GetLog().Error("Error: invalid field size %d x %d (1 to %d columns and rows).", w, h, kMaxFieldSide);
        throw std::runtime_error("Invalid field size.");
    }
    // Reached only once the size fits; the throw above leaves both the store and the cached fields
    // as they were.
    _store = std::move(store);
    Cache();
}

void CLevelCfg::Cache()
{
    _field_width = _store.GetInt("field_width");
    _field_height = _store.GetInt("field_height");
    _field_pos_x = _store.GetInt("field_pos_x");
    _field_pos_y = _store.GetInt("field_pos_y");
    // At most 64 x 64 = 4096 cells, since Load refuses larger sides.
    _cell_count = _field_width * _field_height;
}

int CLevelCfg::CellIndex(float x, float y) const
{
    // With width 10, (x 3, y 2) gives 23; x = 12, y = 1 gives 22, the cell of column 2 in row 2,
    // because the column is not bounded.
    const float index = float(_field_width) * y + x;
    // The negated test also turns a NaN index into -1.
    if (!(index >= 0.0f && index < float(_cell_count))) return -1;
    return int(index);
}

int CLevelCfg::CellAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= _field_width || row >= _field_height) return -1;
    return row * _field_width + column;
}

bool CLevelCfg::CellToPos(int cell, float& column, float& row) const
{
    int c = 0, r = 0;
    if (!CellToPos(cell, c, r)) return false;
    column = float(c);
    row = float(r);
    return true;
}

bool CLevelCfg::CellToPos(int cell, int& column, int& row) const
{
    if (!InField(cell)) return false;
    // With width 10, cell 23 is column 3, row 2.
    column = cell % _field_width;
    row = cell / _field_width;
    return true;
}

bool CLevelCfg::CellToScreen(int cell, float& x, float& y) const
{
    int column = 0, row = 0;
    if (!CellToPos(cell, column, row)) return false;
    // With 36-pixel cells and the default position 100, column 3 and row 2 land at (208, 172), and
    // their centre at (226, 190).
    x = float(column) * g_GameCfg.GetCellW() + float(_field_pos_x);
    y = float(row) * g_GameCfg.GetCellH() + float(_field_pos_y);
    return true;
}

bool CLevelCfg::CellToScreenCenter(int cell, float& x, float& y) const
{
    if (!CellToScreen(cell, x, y)) return false;
    x += g_GameCfg.GetCellW() * 0.5f;
    y += g_GameCfg.GetCellH() * 0.5f;
    return true;
}

int CLevelCfg::PosToCell(float x, float y) const
{
    const float cw = g_GameCfg.GetCellW();
    const float ch = g_GameCfg.GetCellH();
    // LoadFrom keeps cell sizes at least 1, but the guard prevents a division by zero before any
    // load.
    if (cw == 0.0f || ch == 0.0f) return -1;
    // Checked before truncating, because a point just left of or above the field would otherwise
    // truncate to column or row 0.
    if (!(x >= float(_field_pos_x) && y >= float(_field_pos_y))) return -1;
    // With field x 100 and cells of 36, x = 150 gives 50 / 36 = 1.39, column 1.
    const float column = std::trunc((x - float(_field_pos_x)) / cw);
    const float row = std::trunc((y - float(_field_pos_y)) / ch);
    // Checked here because CellIndex alone would let a column past the right edge wrap into the
    // next row.
    if (!(column < float(_field_width)) || !(row < float(_field_height))) return -1;
    return CellIndex(column, row);
}

void CLevelCfg::GetNeighbours(std::vector<int>& offsets) const
{
    // These offsets do not stop at the row ends: cell + 1 from the last column is the first cell
    // of the next row; Neighbour checks the edges.
    offsets = {-_field_width, 1, _field_width, -1};
}

int CLevelCfg::Neighbour(int cell, int direction) const
{
    int column = 0, row = 0;
    if (!CellToPos(cell, column, row)) return -1;
    switch (direction) {
    // CellAt returns -1 past any edge, so no step wraps to another row or column.
    case nbUp: return CellAt(column, row - 1);
    case nbRight: return CellAt(column + 1, row);
    case nbDown: return CellAt(column, row + 1);
    case nbLeft: return CellAt(column - 1, row);
    default: return -1;
    }
}

void LevelFieldSize(const CXMLNode& level_root, int& width, int& height)
{
    // A fresh CLevelCfg supplies the zero defaults, so the global's held size never fills a gap in
    // the level.
    const CVariableRegistry keys = CLevelCfg().ReadLevelKeys(level_root);
    width = keys.GetInt("field_width");
    height = keys.GetInt("field_height");
}

namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string FieldSizeProblem(int width, int height)
{
    if (CLevelCfg::FieldSizeFits(width, height)) return std::string();
    return "its field size " + SizeText(width, height) + " is not 1 to " + std::to_string(CLevelCfg::kMaxFieldSide) +
           " columns and rows";
}

} // namespace

std::string LevelFieldProblem(const CXMLNode& level_root)
{
    int width = 0, height = 0;
    LevelFieldSize(level_root, width, height);
    return FieldSizeProblem(width, height);
}

std::string LevelKeysProblem(const CVariableRegistry& keys)
{
    std::string problem = FieldSizeProblem(keys.GetInt("field_width"), keys.GetInt("field_height"));
    if (!problem.empty()) return problem;
    const int ball_types = keys.GetInt("allow_ball_types");
    const int bonus_types = keys.GetInt("allow_bonus_types");
    if (ball_types <= 0) return "allow_ball_types is " + std::to_string(ball_types) + ", it must be at least 1";
    if (bonus_types > ball_types)
        return "allow_bonus_types is " + std::to_string(bonus_types) + ", more than allow_ball_types " +
               std::to_string(ball_types);
    return std::string();
}

std::map<std::pair<int, int>, int> ActiveLevelCells(const CXMLNode& level_root)
{
    int width = 0, height = 0;
    LevelFieldSize(level_root, width, height);
    // When the level gives no size every coordinate is taken; with one side given and the other 0,
    // every cell fails the bound check below.
    const bool sized = width != 0 || height != 0;
    std::map<std::pair<int, int>, int> layers;
    const CXMLNodeList cells = level_root.SelectNodes("Field/Cell");
    for (int i = 0; i < cells.GetLength(); ++i) {
        const CXMLNode cell = cells.GetItem(i);
        const std::pair<int, int> at{cell.GetIntAttribute("x", 0), cell.GetIntAttribute("y", 0)};
        if (sized && (at.first < 0 || at.second < 0 || at.first >= width || at.second >= height)) continue;
        // Later cells at the same place win: an inactive one removes an earlier active one, and an
        // active one stores its count of "Group" children as its layers.
        if (cell.GetBoolAttribute("active", false))
            layers[at] = cell.SelectNodes("Group").GetLength();
        else
            layers.erase(at);
    }
    return layers;
}

std::string LevelCellsProblem(const CXMLNode& level_root)
{
    if (ActiveLevelCells(level_root).empty()) return "it lays no cell on its field";
    return std::string();
}

std::vector<std::string> CellsOutsideField(const CXMLNode& level_root)
{
    std::vector<std::string> outside;
    int width = 0, height = 0;
    LevelFieldSize(level_root, width, height);
    // Checked after reading the size, so a level with no size or an unplayable size yields an
    // empty list.
    if (!LevelFieldProblem(level_root).empty()) return outside;
    for (const char* path : {"Field/Cell", "Balls/Cell"}) {
        const CXMLNodeList cells = level_root.SelectNodes(path);
        for (int i = 0; i < cells.GetLength(); ++i) {
            const CXMLNode cell = cells.GetItem(i);
            const int x = cell.GetIntAttribute("x", 0), y = cell.GetIntAttribute("y", 0);
            // Both paths are checked against the same size; a cell with no x or y attribute is
            // taken at 0.
            if (x < 0 || y < 0 || x >= width || y >= height)
                outside.push_back(std::string("its ") + path + " (" + std::to_string(x) + ", " + std::to_string(y) +
                                  ") lies outside its " + SizeText(width, height) + " field");
        }
    }
    return outside;
}
