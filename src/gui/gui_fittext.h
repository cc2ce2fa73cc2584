// Fitting a label's text into the room its layout gives it, whatever text the game puts there: a
// player's name read from the profiles file may be hundreds of letters long, a number may have ten
// digits.
#pragma once
#include "engine/text/engine_langtext.h"

// Lays the label out at its full height and, while it is wider than the room (when the room is
// above 0): a text drawn smaller, down to the given share of its height (three quarters unless
// told), then cut to the longest beginning that fits followed by an ellipsis; a number drawn smaller
// (down to 4 px). Only the height of the label's style changes (its colour stays). Gives the height
// the label is drawn at.
float FitLabelToWidth(CStaticLabel& label, float full_height, float room, float least_text_share = 0.75f);
