// What a level file must hold for its level to start. The start of the game asks it of every level
// file the episode list names, before the menu; the level's start asks the same questions of what it
// reads, through the same functions (LevelKeysProblem, FindTileStackFault, TimeBarStart::Playable;
// the balls' reader asks for a free place for each ball it places), so that a level file the start of
// the game lets through can be laid.
#pragma once

#include <string>

class CGraphObjBase;
class CLevelCfg;
class CXMLNode;

// Why the level root cannot be played ("" when it can), each reason naming the value: a root without
// "State"; a normal level's time bar that starts at or below its minimum; level keys that cannot be
// played, read over `held` (the keys held from the level before; a fresh CLevelCfg for the first level
// of a run); no active cell on the field; a tile stack of its field that `tile_set` cannot lay; a
// placed ball on no active cell, or on one where the file placed a ball already. Cells and balls
// outside the field are not asked about: the level is laid without them.
std::string LevelStartProblem(const CXMLNode& level_root, bool is_bonus_level, const CLevelCfg& held,
                              const CGraphObjBase& tile_set);
