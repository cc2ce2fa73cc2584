// The check of a level in progress that a saved game brings back: whether the saved record fits the
// level it was saved from. The field makes it when it restores a level; the player's files make it
// when they are read, from the level file alone, so that a damaged save is found before it is used.
#pragma once

#include <functional>
#include <string>

class CXMLNode;
struct FieldSaveRecord;

// The level a saved record is checked against.
struct SavedLevelFrame {
    int width = 0;    // the field's columns and rows; a cell (x, y) has the index y * width + x
    int height = 0;
    std::function<bool(int cell)> is_field_cell;   // the cell is laid (active)
    std::function<int(int cell)> tile_layers;      // the layers of the cell's tile stack (0: none)
    std::function<bool(int graph_type)> type_known;   // none: every ball type is taken as known
};

// Why the record does not fit the level (empty: it fits): its kind of level, its clock, its ball
// types, and its cells, balls and tile stacks against the level's field.
std::string SavedLevelProblem(const FieldSaveRecord& record, bool is_bonus_level, const SavedLevelFrame& frame);

// The frame of a level file's root as the field lays it: the size it gives, the active cells and
// the tile stacks of "Field/Cell" inside it. False when the level gives no field size (the size is
// then the one of the level played before, which a file alone does not tell).
bool ReadSavedLevelFrame(const CXMLNode& level_root, SavedLevelFrame& frame);
