// The layers that stand still under what moves. A place of the screen drawn again frame after frame
// (a pulsing sun, a turning wheel, smoke over the field) is drawn from the first draw that changed
// there; the draws below it show what they showed. Those are kept composed in a texture of the
// screen's size, one tile per such place, so that drawing the place again copies them in one
// opaque blit and draws only what lies above.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <vector>

class CStillLayers {
public:
    // A place is kept only when at least this many draws lie below what changes there.
    static constexpr size_t kMinDraws = 3;
    // Margin around a place when its tile is made, so that a change that wanders a little stays in.
    static constexpr int kMargin = 12;
    // A tile covers at most this share of the screen.
    static constexpr double kMaxShare = 0.3;

    CStillLayers() = default;
    // The texture belongs to the renderer: Release() drops it while the renderer exists, and a
    // renderer destroyed first took it with it.
    ~CStillLayers() = default;
    CStillLayers(const CStillLayers&) = delete;
    CStillLayers& operator=(const CStillLayers&) = delete;

    // The draws below `lowest` changed nowhere in `rect` since the last frame, the later ones may
    // have: tiles that hold draws from `lowest` on inside the rectangle are forgotten.
    void Changed(const SDL_Rect& rect, size_t lowest);
    // Only the frame's first `same_places` draws have the places they had on the last frame (a
    // draw was added or dropped above them): tiles that hold more are forgotten, since their
    // count of draws names other draws now.
    void Renumbered(size_t same_places);
    // Every tile is forgotten (a whole frame was drawn, textures were made or dropped).
    void Forget() { _tiles.clear(); }
    // A frame is drawn again in part: the places of the last one are the places seen before.
    void NextFrame();
    // Drops the texture and the tiles (the renderer is reset or goes).
    void Release();

    // Draws the place `rect` of the current target (its clip rectangle set to it) whose draws
    // below `lowest` stand still: the kept tile is copied and the number of draws it holds is
    // returned; the caller draws the rest. Without a tile one is made when it is worth it: `draw`
    // (first, last, clip) draws those draws of the frame clipped to a rectangle into the current
    // target. 0 when the place is to be drawn whole (also the first time a place is drawn again).
    // `widen` (rect, last) grows a tile's rectangle so that none of the draws [0, last) is cut by
    // its edge where a cut would change what the draw shows inside it.
    size_t Draw(SDL_Renderer* renderer, const SDL_Rect& rect, size_t lowest, int width, int height,
                const std::function<void(size_t, size_t, const SDL_Rect&)>& draw,
                const std::function<void(SDL_Rect&, size_t)>& widen = nullptr);

    size_t GetTileCount() const { return _tiles.size(); }

private:
    struct Tile {
        SDL_Rect rect;
        size_t draws;       // the frame's draws [0, draws) composed in the rectangle
    };

    struct Seen {
        SDL_Rect rect;
        size_t lowest;
    };

    SDL_Texture* _texture = nullptr;
    std::vector<Tile> _tiles;
    std::vector<Seen> _seen, _seen_now;     // places drawn without a tile on the last and this frame
};
