// The notice of a failed save, drawn over whatever scene runs where it hides nothing the player reads
// or uses on that frame.
#pragma once

#include "game/game_panels.h"
#include "gui/gui_controls.h"
#include "gui/gui_onscreen.h"

// Tells the player, over whatever scene runs, that a save of the player's files failed: the message
// "Save_failed" flashes once for each failure that follows a working save (the log holds the details),
// on a board of its own (a panel of the dialogs' look), so that it reads clearly over any picture.
// Every frame it stands where it hides nothing that frame shows (ShownOnFrame: the texts, controls and
// pictures of the dialogs drawn, their panels, the playing field), so it follows the screen and the
// dialogs that open and close while it shows, and stays where it stood while that place stays free.
// Where no place is free for its text as the label lays it out, it takes one for the text in one line
// or in narrower lines, and then smaller, down to kSmallestHeight; where none is free even so it lies
// on a panel where it hides nothing else, and failing that where it hides the least.
class CSaveFailureNotice {
public:
    // The smallest height of the text's lines.
    static constexpr float kSmallestHeight = 16.0f;
    // Pixels kept free around the notice.
    static constexpr float kGap = 3.0f;

    // One frame over the scene, after the scene drew it: starts the message when a failure is due to
    // be said, and draws it while it runs.
    void Draw();
    bool IsShowing() const { return _message.IsActive(); }
    const CFlashingMessage& GetMessage() const { return _message; }
    // The box the notice takes at its full height where it stands now, its board included.
    FRect GetBox() const;
    // Whether that box hides nothing the frame showed (else it hides nothing Kept, or the least).
    bool IsClear() const { return _tier == 0; }

private:
    // One way to lay the text out.
    struct Shape {
        float height = 0.0f;   // of a line
        std::string text;      // '|' breaks a line
        float width = 0.0f, box_height = 0.0f;   // of the box, board included
    };

    // The place of this frame: where it stood while that is still as free, else the best there is.
    void Place();
    // The ways to lay the text out, the most readable first.
    std::vector<Shape> Shapes() const;
    Shape Measure(float height, const std::string& text) const;

    CFlashingMessage _message;
    TextLabel _label;           // the message's label as the language gives it
    std::vector<Shape> _shapes; // its ways to be laid out, made at its first place
    Shape _shape;
    float _x = 0.0f, _y = 0.0f;   // the centre of the box
    int _tier = -1;             // 0: hides nothing, 1: lies on a panel only, 2: hides the least; -1: not placed
    std::vector<ShownRect> _shown;   // what the frame placed last showed
    SkinQuads _backing;
};

CSaveFailureNotice& GetSaveFailureNotice();
