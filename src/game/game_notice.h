// The notice of a failed save, drawn over whatever scene runs where it hides nothing the player reads
// or uses on that frame.
#pragma once

#include "game/game_panels.h"
#include "gui/gui_controls.h"
#include "gui/gui_onscreen.h"

// Tells the player, over whatever scene runs, that a save of the player's files failed and what to do
// about it: the message "Save_failed" flashes once for each failure that follows a working save, on a
// board of its own (a panel of the dialogs' look), so that it reads clearly over any picture.
//
// It has one shape on every screen: the label's own lines at the label's own height (the label is made
// to fit a free place on each of the game's screens). Its place is chosen on a screen that has settled
// (what the frames show, ShownOnFrame, unchanged for kSettleFrames) where it hides nothing shown (the
// texts, controls and pictures of the dialogs drawn, their panels, the playing field); where nothing
// is free it lies on a panel where it hides nothing else, and failing that where it hides the least.
// It stays there while that place stays as free as it was. When the screen changes under it (a scene
// that builds up, a dialog that opens), it stands where it stood while that is still free, and is held
// hidden, its time not running, while it would hide something, until the screen settles and it takes
// a new place near the old one. A screen that never settles gives it a place after kLongestWait frames.
class CSaveFailureNotice {
public:
    // Frames a screen shows the same before the notice takes a place on it.
    static constexpr int kSettleFrames = 30;
    // Frames the notice waits at most for a screen to settle.
    static constexpr int kLongestWait = 180;
    // Pixels kept free around the notice.
    static constexpr float kGap = 3.0f;

    // One frame over the scene, after the scene drew it: starts the message when a failure is due to
    // be said, and draws it while it runs and stands.
    void Draw();
    bool IsShowing() const { return _message.IsActive(); }
    // Whether the last frame drew it (not while it waits for a place).
    bool IsDrawn() const { return _drawn; }
    const CFlashingMessage& GetMessage() const { return _message; }
    // The box the notice takes at its full height where it stands now, its board included.
    FRect GetBox() const;
    // Whether that box hides nothing the frame showed (else it hides nothing Kept, or the least).
    bool IsClear() const { return _tier == 0; }

private:
    // Whether it stands where it stood (as free as it was there), or takes a place on a settled
    // screen; false while it waits hidden.
    bool Place();
    bool Stands() const;
    // The size of its box, board included, for its label as the language gives it.
    void Measure();

    CFlashingMessage _message;
    TextLabel _label;           // the message's label as the language gives it
    float _width = 0.0f, _height = 0.0f;   // of the box, board included
    float _x = 0.0f, _y = 0.0f;   // the centre of the box
    int _tier = -1;             // 0: hides nothing, 1: lies on a panel only, 2: hides the least; -1: not placed
    std::vector<ShownRect> _shown;   // what the last frame showed
    int _still = 0;             // frames since what the frames show last changed
    int _waited = 0;            // frames the notice has waited hidden for a settled screen
    bool _drawn = false;
    SkinQuads _backing;
};

CSaveFailureNotice& GetSaveFailureNotice();
