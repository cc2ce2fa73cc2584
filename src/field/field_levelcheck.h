// What a level file must hold for its level to start. The start of the game asks it of every level
// file the episode list names, before the menu; the level's start asks the same questions of what it
// reads, through the same functions (LevelKeysProblem, FindTileStackFault, TimeBarStart::Playable;
// the balls' reader asks for a free place for each ball it places), so that a level file the start of
// the game lets through can be laid.
#pragma once

#include <string>
#include <vector>

class BallsDepot;
class CGraphObjBase;
class CLevelCfg;
class CXMLNode;

// Why the level root cannot be played ("" when it can), each reason naming the value: a root without
// "State"; a normal level's time bar that starts at or below its minimum; level keys that cannot be
// played, read over `held` (the keys held from the level before; a fresh CLevelCfg for the first level
// of a run); no active cell on the field; a tile stack of its field that `tile_set` cannot lay; a
// placed ball on no active cell, or on one where the file may have placed a ball already. A ball that
// the level cannot hold (its type unknown to `ball_types`, or crediting what no type the level may
// choose credits) is skipped when the level is laid, and leaves its cell free. Cells and balls
// outside the field are not asked about: the level is laid without them.
std::string LevelStartProblem(const CXMLNode& level_root, bool is_bonus_level, const CLevelCfg& held,
                              const CGraphObjBase& tile_set, const BallsDepot& ball_types);

// Why the level file cannot be played as the first level of a run ("" when it can): it must be read
// and parsed, and hold a `Level` element that LevelStartProblem lets through. The cells that lie
// outside its field, when it can be played, are said in `skipped` (when given).
std::string LevelFileProblem(const std::string& file, bool is_bonus_level, const CGraphObjBase& tile_set,
                             const BallsDepot& ball_types, std::vector<std::string>* skipped = nullptr);

// A level that failed to start from a file the start of the game let through (it was changed since):
// when the file cannot be played as the first level of a run with the field's tile set and ball
// types, the player is told on standard error, once for the file, as the start tells of it. True
// when the file was found at fault.
bool ReportUnplayableLevelFile(const std::string& file, bool is_bonus_level);
