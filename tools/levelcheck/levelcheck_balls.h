// zf-levelcheck: what a level's balls become in every state of the city that a player can reach.
#pragma once

#include <string>
#include <vector>

// Loads the level once for each state of the balls depot a player can reach (each set of the plain
// types the city sells, each number of bonus kinds still to raise) and checks:
//   - every placed ball keeps its kind: it is one of the level's types, or the level's plain type that
//     credits the same resource when the city has changed the level's types; it never becomes a
//     multiball, a bonus ball or a ball of another kind, and is never left out;
//   - on an ordinary level, no plain kind holds more than kMaxPlainShare percent of the plain balls the
//     field deals.
// Problems go to `problems`; `mix` gets the plain balls' shares at the game's start ("1:34% 3:33% ...").
// Leaves the depot as the game starts it.
void CheckLevelBalls(const std::string& path, bool bonus, std::vector<std::string>& problems, std::string& mix);

constexpr int kMaxPlainShare = 40;
