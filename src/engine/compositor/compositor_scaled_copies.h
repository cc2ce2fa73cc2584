// Pictures drawn again and again at one size other than their own (the stretched middles of panels,
// the field's tiles, nine-slice pieces), scaled once into a texture of that size and from then on
// copied as they are. The software renderer scales slowly (a scratch surface and a filtered stretch
// for every draw) and, through a clip rectangle, stretches only the clipped part, which filters its
// edges otherwise than the whole draw does; the copy of a scaled copy is the same picture either way.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CScaledCopies {
public:
    // Copies not drawn for this many frames are dropped.
    static constexpr uint32_t kIdleFrames = 600;
    // Frames between two looks for idle copies.
    static constexpr uint32_t kSweepFrames = 64;
    // At most this many texels are held in copies; beyond it pictures are drawn scaled as they are.
    static constexpr size_t kMaxTexels = size_t(2) << 20;

    CScaledCopies() = default;
    // The copies belong to the renderer: Clear() drops them while it exists, and a renderer
    // destroyed first took them with it.
    ~CScaledCopies() = default;
    CScaledCopies(const CScaledCopies&) = delete;
    CScaledCopies& operator=(const CScaledCopies&) = delete;

    // For one quad of `source` (corners top-left, top-right, bottom-left, bottom-right): when it is
    // an upright, unmirrored picture of whole texels drawn at another size than its own, the scaled
    // copy (made now when there is none) and in `out` the quad's corners on it, on the whole pixels
    // the renderer would fill for the quad; else null.
    SDL_Texture* Find(SDL_Renderer* renderer, SDL_Texture* source, const SDL_Vertex* quad, SDL_Vertex* out);
    // Called once a frame: drops the copies that were not drawn for a while.
    void EndFrame();
    // Drops every copy (textures were made or dropped, so a source's address may now name another
    // picture; the renderer is reset or goes).
    void Clear();

    size_t GetCount() const { return _copies.size(); }
    size_t GetTexels() const { return _texels; }

private:
    struct Key {
        SDL_Texture* source = nullptr;
        int sx = 0, sy = 0, sw = 0, sh = 0;     // the picture in the source, in texels
        int dw = 0, dh = 0;                     // the size it is drawn at
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Copy {
        SDL_Texture* texture = nullptr;
        uint32_t used = 0;                      // the frame it was last drawn in
    };
    SDL_Texture* Make(SDL_Renderer* renderer, const Key& key);

    std::unordered_map<Key, Copy, KeyHash> _copies;
    size_t _texels = 0;
    uint32_t _frame = 0;
};

// Puts each upright quad of one colour and upright texture coordinates (corners top-left,
// top-right, bottom-left, bottom-right) on the whole pixels the software renderer fills for it: its
// corner and its size each cut towards zero, as it copies such a quad. Its texture coordinates
// (of a `tex_w` x `tex_h` texture) that lie within float noise of a texel's edge are put on that
// edge: the renderer cuts the texels it copies towards zero too, and would stretch a picture
// 15.99999 texels high into 16 pixels, in steps that a clip rectangle moves.
void SnapToPixels(std::vector<SDL_Vertex>& quads, int tex_w, int tex_h);
// The texture coordinate of the edge before texel `texel` of a texture `size` texels across, as
// the renderer reckons it: the smallest float whose product with the size cuts to that texel.
float TexelEdge(int texel, int size);
