// A message for the player in a small window of the program's own, drawn with the game's own
// bitmap font: for what the player must see when the game itself cannot show it (a second start
// while the game runs). It needs nothing of the desktop but the display: no message-box helper,
// no fonts of the X server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The lines `text` takes in a column `width` pixels wide, breaking at spaces (a word longer than
// the column stands on a line of its own); `advance` gives each byte's width.
std::vector<std::string> LayNoticeLines(const std::string& text, int width, const int (&advance)[256]);

// Shows `text` (plain ASCII or Windows-1252) in a window titled `title`, in front of the others,
// until the player closes it (a click, a key, the window's close button), `timeout_ms` passed or
// `still_true` (asked a few times a second, when given) says that what the note tells is over.
// The font is the first language's body font of the game folder `game_folder`. False, having
// shown nothing, where there is no display to show it on or the font cannot be read. Writes no log
// (it serves before the user folder may be touched).
bool ShowNoticeWindow(const std::string& title, const std::string& text, const std::string& game_folder,
                      uint32_t timeout_ms, const std::function<bool()>& still_true = {});
