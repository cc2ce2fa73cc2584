// Where a font's letters show ink when a label draws them at another size than their rectangles: the
// smoothing of the scaled drawing fades a thin tip or bar at the edge of a letter (the top of an 's', the
// end of a 't''s bar), so the letter's visible ink there is narrower than in the font's own cell.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

struct SDL_Surface;

class CGlyphInk {
public:
    // The first and last column of a drawing where some pixel is well covered; empty when none is.
    struct Columns {
        int first = 0, last = -1;
        bool Empty() const { return first > last; }
    };

    // `texture` is the font's picture, read through the file system at the first question.
    explicit CGlyphInk(std::string texture);
    ~CGlyphInk();
    CGlyphInk(const CGlyphInk&) = delete;
    CGlyphInk& operator=(const CGlyphInk&) = delete;

    // The ink columns of the texture's rectangle (x, y, w, h) drawn `width` x `height` pixels with linear
    // smoothing, as the renderer scales it. Empty when the picture cannot be read or the rectangle is not in it.
    Columns Ink(int x, int y, int w, int h, int width, int height);

private:
    bool Loaded();

    std::string _texture;
    bool _tried = false;
    SDL_Surface* _picture = nullptr;
    std::map<std::tuple<int, int, int, int, int, int>, Columns> _known;
};
