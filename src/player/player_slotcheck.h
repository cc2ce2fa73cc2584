// The check of the values a saved game brings from "Profiles.xml": every value out of the range the
// game can use is mended, with a log line, so that a damaged or hand-edited file neither stops the
// program nor makes the player lose the game.
#pragma once

#include "player/player_slot.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// How many ordinary and bonus levels an episode has, and the files of its levels when they are
// known (a saved level in progress is checked against its file).
struct EpisodeShape {
    int32_t levels = 0;
    int32_t bonus_levels = 0;
    std::vector<std::string> level_files = {};
    std::vector<std::string> bonus_level_files = {};
};

// The episodes of the game, in order; the application sets them when it has read the episode list,
// before it loads the profiles. While none are set, the level indices are checked only for their sign.
void SetPlayableEpisodes(std::vector<EpisodeShape> episodes);
const std::vector<EpisodeShape>& GetPlayableEpisodes();

// The construction ids of the game's citizens; the application sets them before it loads the
// profiles. While none are set, the citizens of a saved game are not checked.
void SetKnownCitizens(std::set<int32_t> construct_ids);

// The ids of the constructions the shop lists; the application sets them before it loads the
// profiles. While none are set, the constructions of a saved city are not checked.
void SetKnownConstructions(std::set<int32_t> construct_ids);

// Whether the game has a ball of that graph type; the application sets it before it loads the
// profiles. While none is set, the ball types of a saved level are not checked.
void SetBallTypeCheck(std::function<bool(int32_t graph_type)> known);

// Mends the slot's values that the game cannot play from, each with a warning that names the
// profile and the slot; returns how many were mended (0 for a slot the game wrote itself). An
// upgrade level of the city past the prices of its construction is brought into range; a saved
// level in progress that does not fit its level file is left out, and the level starts afresh.
int CheckGameSlot(CGameSlot& slot, const std::string& profile);
