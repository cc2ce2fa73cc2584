#include "field/field_levelcheck.h"

#include "field/balls/field_ballsdepot.h"
#include "field/config/field_config.h"
#include "field/graph/field_graphbase.h"
#include "field/tiles/field_tiles.h"
#include "field/timebar/field_timer.h"

#include "engine/base/engine_failure.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <exception>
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
            if (fault.tile == 0 && fault.tile != tiles.front())
                return At("Field/Cell", x, y) + " has a " + group + " without picture (tile 0) under a tile";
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

// Whether the balls' reader may place a ball of the graph type: it places a level type, or the first
// level type that credits what the type credits, and skips the ball when there is none. Any plain
// type, multiball and finisher may be a level type, and any bonus type where the level allows bonus
// types (which are chosen depends on the city and the bonuses' grades when the level starts).
bool MayBePlaced(int graph_type, const BallsDepot& ball_types, bool bonus_types_allowed)
{
    const BallType* type = ball_types.Find(graph_type);
    if (!type) return false;
    for (int list = 0; list < BallsDepot::blCount; ++list) {
        if (list == BallsDepot::blBonus && !bonus_types_allowed) continue;
        for (const BallType& t : ball_types.GetList(list))
            if (t.credit_type == type->credit_type) return true;
    }
    return false;
}

// The first ball the file places where the balls' reader finds no free place: off the active cells,
// or where it may have placed a ball already. A ball the reader cannot place (no "Ball", or a type
// that no level type stands for) leaves its cell free.
std::string PlacedBallsProblem(const CXMLNode& level_root, int width, int height, const BallsDepot& ball_types,
                               bool bonus_types_allowed)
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
        const CXMLNode ball = cell.SelectSingleNode("Ball");
        if (ball.IsValid() && MayBePlaced(ball.GetIntAttribute("graph_type", 0), ball_types, bonus_types_allowed))
            placed.insert(at);
    }
    return std::string();
}

} // namespace

std::string LevelStartProblem(const CXMLNode& level_root, bool is_bonus_level, const CLevelCfg& held,
                              const CGraphObjBase& tile_set, const BallsDepot& ball_types)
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
    if (problem.empty())
        problem = PlacedBallsProblem(level_root, width, height, ball_types, keys.GetInt("allow_bonus_types") > 0);
    return problem;
}

std::string LevelFileProblem(const std::string& file, bool is_bonus_level, const CGraphObjBase& tile_set,
                             const BallsDepot& ball_types, std::vector<std::string>* skipped)
{
    try {
        const CXMLFile level(file);
        const CXMLNode root = level.SelectSingleNode("Level");
        if (!root.IsValid()) return "it holds no Level element";
        const std::string problem = LevelStartProblem(root, is_bonus_level, CLevelCfg(), tile_set, ball_types);
        if (problem.empty() && skipped) *skipped = CellsOutsideField(root);
        return problem;
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool ReportUnplayableLevelFile(const std::string& file, bool is_bonus_level)
{
    const std::string problem = LevelFileProblem(file, is_bonus_level, GetGraphBase(gbTiles), GetBallsDepot());
    if (problem.empty()) return false;
    GetLog().Error("Error: level file '%s' cannot be played: %s", file.c_str(), problem.c_str());
    ReportFailure(EFailure::DamagedGameFile, file, problem);
    return true;
}
