// The draws of one frame as the engine core records them, and where two recorded frames differ on
// the screen: a frame that changes in a few places is drawn again only there.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct DeviceTextureTraits;

// The screen area a draw covers, in screen pixels (x1, y1 exclusive).
struct DrawBounds {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    bool operator==(const DrawBounds&) const = default;
};

// One draw of a frame.
struct FrameCall {
    enum Kind { kClear, kQuads, kGamma } kind = kQuads;
    SDL_Texture* texture = nullptr;
    int blend = 0;                 // SDL_BlendMode
    uint32_t colour = 0;           // the clear colour, the gamma grey
    size_t first = 0, count = 0;   // vertices in the frame's vertex list
    DrawBounds bounds;             // what the vertices cover (quads only)
    size_t cover_first = 0, cover_count = 0;   // its opaque covers in the frame's cover list
    // The texture's traits and size when it knows which of its blocks show anything (blended
    // draws only): a change of the draw changes the screen only there.
    const DeviceTextureTraits* shown = nullptr;
    int tex_w = 0, tex_h = 0;
    bool operator==(const FrameCall&) const = default;
};

struct FrameRecord {
    std::vector<FrameCall> calls;
    std::vector<SDL_Vertex> vertices;
    // Screen rectangles that a draw hides wholly (see compositor_covers.h), the draws' in their order.
    std::vector<SDL_Rect> covers;

    void Clear()
    {
        calls.clear();
        vertices.clear();
        covers.clear();
    }
    // Appends a draw with its vertices; the draw's bounds are taken from them.
    void Add(FrameCall call, const SDL_Vertex* v, size_t count);
    // Appends an opaque cover of the last draw.
    void AddCover(const SDL_Rect& cover);
    // The draw `i` of both records is the same draw of the same vertices.
    bool SameCall(size_t i, const FrameRecord& other, size_t j) const;
};

// Where `now` shows something else than `shown` did (less what the opaque covers of the draws both
// frames end with alike hide), as a few screen rectangles inside the
// `width` x `height` screen. Empty when both show the same picture. False when the frames differ
// in a way that only drawing the whole frame shows (another clear colour or gamma, or changes
// over most of the screen): then `damage` is left empty. `lowest`, when given, gets for each
// rectangle the place in `now` of the first draw that changed inside it: the draws before it show
// there what they showed. `same_places`, when given, gets how many of the first draws of `now`
// have the places they had in `shown` (a draw added or dropped moves those above it).
bool FindDamage(const FrameRecord& shown, const FrameRecord& now, int width, int height,
                std::vector<SDL_Rect>& damage, std::vector<size_t>* lowest = nullptr,
                size_t* same_places = nullptr);

// The last of the draws [first, last) of the frame that hides everything drawn before it inside
// the rectangle (a clear, or an upright quad copied without blending that covers the rectangle
// with a pixel to spare); `first` when none does.
size_t LastCover(const FrameRecord& frame, const SDL_Rect& rect, size_t first, size_t last);
