// The window rectangles a partial present sends to the display, made few: each rectangle is a
// request of its own to the display server, and one request costs the server about as much as
// copying tens of thousands of pixels, so rectangles that overlap, touch or lie close are sent as
// their union, and scattered ones as their bounding box once they cover most of it.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <vector>

struct DisplayRectsRule {
    // The most rectangles sent for one frame.
    size_t most = 4;
    // What one rectangle more costs the display server, in pixels copied: two rectangles whose
    // union adds fewer pixels than this are sent as the union.
    double request_pixels = 16384.0;
};

// Joins `rects` in place into at most `rule.most` rectangles that together hold every pixel of
// them (empty ones dropped), each time the two whose union adds the least cost, while that is
// less than a rectangle's own cost or there are too many. A result whose rectangles cost more
// than their bounding box is the bounding box alone.
void JoinDisplayRects(std::vector<SDL_Rect>& rects, const DisplayRectsRule& rule = {});
