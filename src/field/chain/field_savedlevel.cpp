/*
 * Checks a saved level record against the frame of the level it would be restored into, and reads
 * that frame from the level's XML. ReadSavedLevelFrame sets the field size and two lookups that
 * share one map from active cell to tile layers. SavedLevelProblem uses those lookups, and the
 * type check when one is set, to return the first problem found as text. So the frame must be read
 * before a record is checked.
 */
#include "field/chain/field_savedlevel.h"

#include "field/config/field_config.h"
#include "field/field_levelrecord.h"

#include "engine/base/engine_xml.h"

#include <map>
#include <memory>
#include <set>

namespace {

std::string At(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The index of the cell of the frame's field; -1 outside it.
int CellOf(const SavedLevelFrame& frame, int x, int y)
{
    // Example: with width 8, (3, 2) gives 2 * 8 + 3 = 19; any coordinate off the frame gives -1,
    // which every caller below rejects.
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return -1;
    return y * frame.width + x;
}

} // namespace

std::string SavedLevelProblem(const FieldSaveRecord& record, bool is_bonus_level, const SavedLevelFrame& frame)
{
    if (!record.exists) return "the record holds no level";
    if (record.stats.is_bonus_level != is_bonus_level)
        return is_bonus_level ? "it was saved from a normal level" : "it was saved from a bonus level";
    if (record.stats.n_puzzles_broke < 0 || record.stats.n_puzzles_broke > record.stats.n_puzzles)
        return "its count of broken tile layers is out of range";
    if (record.elapsed_time < 0) return "its elapsed time is negative";
    if (is_bonus_level ? record.moves_left < 0 : record.remained_time < 0) return "its time or moves left are negative";
    if (record.balls.types.empty()) return "it names no ball type";
    std::set<int> types;
    for (int graph_type : record.balls.types) {
        if (frame.type_known && !frame.type_known(graph_type))
            return "its ball type " + std::to_string(graph_type) + " is unknown";
        types.insert(graph_type);
    }
    // Testing for -1 first means is_field_cell is only asked about cells inside the frame.
    const auto field_cell = [&](int cell) { return cell >= 0 && frame.is_field_cell(cell); };
    std::set<int> cells;
    for (const auto& c : record.balls.cells) {
        const int cell = CellOf(frame, c.x, c.y);
        if (!field_cell(cell)) return "its cell " + At(c.x, c.y) + " is not a cell of the field";
        if (!cells.insert(cell).second) return "its cell " + At(c.x, c.y) + " is named twice";
        if (c.wall < 0 || c.wall > 3) return "the wall of its cell " + At(c.x, c.y) + " is out of range";
    }
    int field_cells = 0;
    // Every named cell was already shown to be a distinct field cell, so equal counts mean the
    // record names each field cell exactly once.
    for (int cell = 0; cell < frame.width * frame.height; ++cell) field_cells += field_cell(cell);
    if (int(cells.size()) != field_cells) return "its cells are not the level's";
    std::set<int> with_ball;
    for (const auto& b : record.balls.balls) {
        const int cell = CellOf(frame, b.x, b.y);
        if (!cells.count(cell)) return "its ball at " + At(b.x, b.y) + " lies outside its cells";
        if (!with_ball.insert(cell).second) return "its cell " + At(b.x, b.y) + " holds two balls";
        if (!types.count(b.graph_type)) return "its ball at " + At(b.x, b.y) + " has a type it does not name";
        if (b.lock < 0 || b.lock > 2 || b.box < 0 || b.box > 2)
            return "the lock or box of its ball at " + At(b.x, b.y) + " is out of range";
    }
    std::set<int> tiled;
    for (const auto& t : record.tiles.cells) {
        const int cell = CellOf(frame, t.x, t.y);
        // A cell outside the frame counts as having 0 layers, so it fails the same test as a stack
        // of one layer.
        const int layers = cell >= 0 ? frame.tile_layers(cell) : 0;
        if (layers < 2) return "its tile stack at " + At(t.x, t.y) + " is not one of the level's";
        if (!tiled.insert(cell).second) return "its tile stack at " + At(t.x, t.y) + " is named twice";
        if (t.current < 0 || t.current >= layers)
            return "the shown layer of its tile stack at " + At(t.x, t.y) + " is out of range";
    }
    // An empty string is the sign that the record fits the frame.
    return {};
}

bool ReadSavedLevelFrame(const CXMLNode& level_root, SavedLevelFrame& frame)
{
    LevelFieldSize(level_root, frame.width, frame.height);
    // The lookups are set only when the level's field has no problem, though the size is written
    // either way.
    if (!LevelFieldProblem(level_root).empty()) return false;
    // Every active cell, with the layers of its tile stack.
    auto layers = std::make_shared<std::map<int, int>>();
    for (const auto& [at, stack] : ActiveLevelCells(level_root)) (*layers)[CellOf(frame, at.first, at.second)] = stack;
    frame.is_field_cell = [layers](int cell) { return layers->count(cell) != 0; };
    frame.tile_layers = [layers](int cell) {
        const auto it = layers->find(cell);
        return it == layers->end() ? 0 : it->second;
    };
    return true;
}
