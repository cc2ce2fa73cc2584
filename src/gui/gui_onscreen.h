// What the screen shows a player on the frame being built, and where a box drawn over that frame (a
// notice that belongs to no one scene) can stand without hiding any of it.
//
// Whatever draws a dialog notes what it shows as it draws it: every visible control of a dialog
// (a label by the box of its text, a page control by its page's own controls), every indicator's
// text and icon, and a scene what it draws outside dialogs (the playing field). So a screen, a
// dialog opened on it or a changed layout is known to the box by construction, on the frame it shows.
#pragma once

#include "engine/render/engine_render.h"

#include <vector>

class CBaseControl;
class CStaticLabel;

// What a noted rectangle holds.
enum class EShownKind {
    Kept,      // something a player reads or uses (a text, a control, a picture, the field)
    Surface,   // a board things lie on (a dialog's panel): covered only where nothing else is free
};

struct ShownRect {
    FRect rect;
    EShownKind kind = EShownKind::Kept;
};

// Notes a rectangle of the frame being built; the first note of a frame forgets those of the frames
// before.
void NoteShown(const FRect& rect, EShownKind kind = EShownKind::Kept);
// Notes the box of a text drawn this frame, its shadow included.
void NoteShownText(CStaticLabel& text);
// Notes a visible control of a dialog drawn this frame by what it shows (see above); a picture as large
// as the screen is the screen's backdrop and hides nothing, a page control notes nothing of its own.
void NoteShownControl(CBaseControl& control);
// What was noted on the frame being built (nothing once a later frame began).
const std::vector<ShownRect>& ShownOnFrame();
// Forgets what was noted (a test that builds frames of its own without a scene).
void ForgetShown();

// Whether a box of the size centred at (x, y) lies wholly on the screen (800 x 600) and hides nothing
// of the kinds asked (Surfaces only when `surfaces`), `gap` pixels around it included.
bool BoxHidesNothing(const std::vector<ShownRect>& shown, float width, float height, float x, float y, float gap,
                     bool surfaces);
// The centre nearest to (near_x, near_y) of a box of the size that BoxHidesNothing; false (x and y
// untouched) where there is none.
bool FindFreePlace(const std::vector<ShownRect>& shown, float width, float height, float near_x, float near_y,
                   float gap, bool surfaces, float& x, float& y);
// The centre of a box of the size, wholly on the screen, that hides the least of what is Kept (the
// nearest to (near_x, near_y) of those).
void FindLeastHiddenPlace(const std::vector<ShownRect>& shown, float width, float height, float near_x,
                          float near_y, float& x, float& y);
