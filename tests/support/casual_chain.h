// A casual player's choice of chain, shared by the whole program's automatic player and the level
// checker (tools/levelcheck): it does not search for the best chain, it picks one at random among those
// the field's own move analysis offers that do most toward the goal as a player sees it, the way a
// person plays on the tiles still to peel.
#pragma once

#include "field/chain/field_gamefield.h"
#include "field/config/field_config.h"

#include <random>
#include <vector>

namespace zftest {

// What a chain does toward the goal: 2 when it peels a tile under one of its balls or breaks a wall
// beside it or the box of a ball on a tile; 1 when it only stirs the balls beside a tile that is left;
// 0 otherwise.
inline int ChainUse(const CGameField& field, const std::vector<MoveCell>& path)
{
    const CBallsField& balls = field.GetBalls();
    const CTilesField& tiles = field.GetTiles();
    int use = 0;
    for (const MoveCell& c : path) {
        if (tiles.HasLayersLeft(c.cell)) return 2;
        for (int d = nbUp; d <= nbLeft; ++d) {
            const int n = g_LevelCfg.Neighbour(c.cell, d);
            if (n < 0) continue;
            if (balls.HasWall(n) || (tiles.HasLayersLeft(n) && balls.HasBall(n) && balls.IsBoxed(n))) return 2;
            if (tiles.HasLayersLeft(n)) use = 1;
        }
    }
    return use;
}

// The paths of every chain the field can make now, in the move analysis' order. Runs the analysis.
inline std::vector<std::vector<MoveCell>> PossibleChains(CGameField& field)
{
    field.AnalyseMoves();
    std::vector<std::vector<MoveCell>> chains;
    if (field.GetValidMoveCount() == 0) return chains;
    std::vector<MoveGroup> groups = field.GetMoveGroups();
    for (MoveGroup& group : groups) {
        if (!group.alive || !group.valid_move) continue;
        field.FindChainPath(group);
        if (int(group.path.size()) >= g_GameCfg.GetLineSize()) chains.push_back(std::move(group.path));
    }
    return chains;
}

// The cells of the chain to drag, empty when the field offers none. Runs the move analysis.
inline std::vector<MoveCell> PickCasualChain(CGameField& field, std::mt19937& player)
{
    std::vector<std::vector<MoveCell>> by_use[3];
    for (std::vector<MoveCell>& path : PossibleChains(field)) by_use[ChainUse(field, path)].push_back(std::move(path));
    int use = 2;
    while (use > 0 && by_use[use].empty()) --use;
    const std::vector<std::vector<MoveCell>>& chains = by_use[use];
    if (chains.empty()) return {};
    return chains[player() % chains.size()];
}

} // namespace zftest
