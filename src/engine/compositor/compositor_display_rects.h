// The window rectangles a partial present sends to the display, made few: each rectangle is a
// request of its own to the display server, and the server's cost of one is mostly the pixels it
// copies, plus a little for the request itself. So rectangles that overlap (their shared pixels
// would be copied twice), touch or nearly touch are sent as their union, and at most a few are
// sent; pixels between far-apart rectangles are not sent for nothing.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <vector>

struct DisplayRectsRule {
    // The most rectangles sent for one frame.
    size_t most = 8;
    // What one rectangle more costs the display server, in pixels copied: two rectangles whose
    // union adds fewer pixels than this are sent as the union. (Under a virtual X server at
    // 3840x2160, joining with a cost of 16384 sent more pixels and took the server more time.)
    double request_pixels = 1024.0;
};

// Joins `rects` in place into at most `rule.most` rectangles that together hold every pixel of
// them (empty ones dropped), each time the two whose union adds the least cost, while that is
// less than a rectangle's own cost or there are too many. A result whose rectangles cost more
// than their bounding box is the bounding box alone.
void JoinDisplayRects(std::vector<SDL_Rect>& rects, const DisplayRectsRule& rule = {});
