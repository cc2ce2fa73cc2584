#include "field/field_levelcheck.h"

#include "field/config/field_config.h"
#include "field/graph/field_graphbase.h"
#include "field/tiles/field_tiles.h"
#include "field/timebar/field_timer.h"

#include "engine/base/engine_xml.h"

#include <map>
#include <set>
#include <vector>

namespace {

std::string At(const char* path, int x, int y)
{
    return std::string("its ") + path + " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The first stack of the field's cells that the tile set cannot lay, as the tiles' reader lays them:
// every "Field/Cell" inside the field, active or not.
std::string TilesProblem(const CXMLNode& level_root, int width, int height, const CGraphObjBase& tile_set)
{
    const CXMLNodeList cells = level_root.SelectNodes("Field/Cell");
    for (int i = 0; i < cells.GetLength(); ++i) {
        const CXMLNode cell = cells.GetItem(i);
        const int x = cell.GetIntAttribute("x", 0), y = cell.GetIntAttribute("y", 0);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        std::vector<int> tiles;
        const CXMLNodeList groups = cell.SelectNodes("Group");
        for (int g = 0; g < groups.GetLength(); ++g) tiles.push_back(groups.GetItem(g).GetIntAttribute("tile", 0));
        const TileStackFault fault = FindTileStackFault(tiles, tile_set);
        const std::string group = "Group " + std::to_string(fault.layer + 1);
        const std::string tile = "tile " + std::to_string(fault.tile);
        switch (fault.kind) {
        case TileStackFault::tfNone: break;
        case TileStackFault::tfInvalidLayer:
            if (fault.tile == 0) return At("Field/Cell", x, y) + " has a " + group + " without picture (tile 0) above its ground";
            return At("Field/Cell", x, y) + " repeats the tile of its ground in its " + group + " (" + tile + ")";
        case TileStackFault::tfMissingLook:
            if (!tile_set.HasType(fault.tile))
                return At("Field/Cell", x, y) + " has " + tile + ", which the tile set " + tile_set.GetFileName() + " lacks";
            return At("Field/Cell", x, y) + " has " + tile + ", which the tile set " + tile_set.GetFileName() +
                   " holds without its " + StateName(fault.state) + " look";
        }
    }
    return std::string();
}

// The first ball the file places where the balls' reader finds no free place: off the active cells,
// or where it placed a ball already.
std::string PlacedBallsProblem(const CXMLNode& level_root, int width, int height)
{
    const std::map<std::pair<int, int>, int> active = ActiveLevelCells(level_root);
    std::set<std::pair<int, int>> placed;
    const CXMLNodeList cells = level_root.SelectNodes("Balls/Cell");
    for (int i = 0; i < cells.GetLength(); ++i) {
        const CXMLNode cell = cells.GetItem(i);
        const std::pair<int, int> at{cell.GetIntAttribute("x", 0), cell.GetIntAttribute("y", 0)};
        if (at.first < 0 || at.second < 0 || at.first >= width || at.second >= height) continue;
        if (!active.count(at)) return At("Balls/Cell", at.first, at.second) + " lies on no active cell";
        if (placed.count(at)) return At("Balls/Cell", at.first, at.second) + " places a second ball on its cell";
        if (cell.SelectSingleNode("Ball").IsValid()) placed.insert(at);
    }
    return std::string();
}

} // namespace

std::string LevelStartProblem(const CXMLNode& level_root, bool is_bonus_level, const CLevelCfg& held,
                              const CGraphObjBase& tile_set)
{
    if (!level_root.SelectSingleNode("State").IsValid()) return "its Level holds no State element";
    std::string problem;
    if (!is_bonus_level) problem = TimeBarProblem(level_root);
    if (!problem.empty()) return problem;
    const CVariableRegistry keys = held.ReadLevelKeys(level_root);
    problem = LevelKeysProblem(keys);
    if (!problem.empty()) return problem;
    const int width = keys.GetInt("field_width"), height = keys.GetInt("field_height");
    problem = LevelCellsProblem(level_root);
    if (problem.empty()) problem = TilesProblem(level_root, width, height, tile_set);
    if (problem.empty()) problem = PlacedBallsProblem(level_root, width, height);
    return problem;
}
