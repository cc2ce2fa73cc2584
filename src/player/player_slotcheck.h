// The check of the values a saved game brings from "Profiles.xml": every value out of the range the
// game can use is mended, with a log line, so that a damaged or hand-edited file neither stops the
// program nor makes the player lose the game.
#pragma once

#include "player/player_slot.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// How many ordinary and bonus levels an episode has.
struct EpisodeShape {
    int32_t levels = 0;
    int32_t bonus_levels = 0;
};

// The episodes of the game, in order; the application sets them when it has read the episode list,
// before it loads the profiles. While none are set, the level indices are checked only for their sign.
void SetPlayableEpisodes(std::vector<EpisodeShape> episodes);
const std::vector<EpisodeShape>& GetPlayableEpisodes();

// The construction ids of the game's citizens; the application sets them before it loads the
// profiles. While none are set, the citizens of a saved game are not checked.
void SetKnownCitizens(std::set<int32_t> construct_ids);

// Mends the slot's values that the game cannot play from, each with a warning that names the
// profile and the slot; returns how many were mended (0 for a slot the game wrote itself).
int CheckGameSlot(CGameSlot& slot, const std::string& profile);
