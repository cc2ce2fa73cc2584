/*
 * Keeps the lowest layers of parts of the screen in one screen-sized target texture, so that a
 * frame can copy them back instead of drawing them again. Each tile holds a rectangle and how many
 * layers, counted from the bottom, it contains. Draw reuses the deepest tile that covers the asked
 * rectangle without going above the asked layer. Otherwise it bakes a new tile, which swallows
 * every tile it overlaps. Changed drops the tiles that hold a changed layer, and Release frees the
 * texture and all tiles.
 */
#include "engine/core/engine_still_layers.h"

#include <algorithm>

namespace {

// True when inner lies wholly inside outer, edges included: outer {0,0,100,100} holds inner
// {90,10,10,10}, since 90+10 = 100.
bool Holds(const SDL_Rect& outer, const SDL_Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

} // namespace

void CStillLayers::Changed(const SDL_Rect& rect, size_t lowest)
{
    // A tile that holds more than lowest layers has the changed layer baked in, so it goes if it
    // touches rect; a tile of exactly lowest layers lies below the change and stays.
    _tiles.erase(std::remove_if(_tiles.begin(), _tiles.end(),
                                [&](const Tile& t) { return t.draws > lowest && SDL_HasIntersection(&t.rect, &rect); }),
                 _tiles.end());
}

void CStillLayers::Release()
{
    if (_texture) SDL_DestroyTexture(_texture);
    _texture = nullptr;
    _tiles.clear();
}

size_t CStillLayers::Draw(SDL_Renderer* renderer, const SDL_Rect& rect, size_t lowest, int width, int height,
                          const std::function<void(size_t, size_t, const SDL_Rect&)>& draw)
{
    if (!renderer || lowest < kMinDraws) return 0;
    const Tile* found = nullptr;
    for (const Tile& t : _tiles)
        if (t.draws <= lowest && Holds(t.rect, rect) && (!found || t.draws > found->draws)) found = &t;

    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    if (!found) {
        // A new tile around the place; the tiles it overlaps go into it (they share the texture).
        SDL_Rect r {rect.x - kMargin, rect.y - kMargin, rect.w + 2 * kMargin, rect.h + 2 * kMargin};
        const SDL_Rect screen {0, 0, width, height};
        if (!SDL_IntersectRect(&r, &screen, &r)) return 0;
        size_t draws = lowest;
        // The scan restarts after each merge, because the erase spoils the iterator and the grown
        // rectangle may now reach tiles already passed; the merged tile keeps the smallest layer
        // count among them.
        for (bool grown = true; grown;) {
            grown = false;
            for (auto it = _tiles.begin(); it != _tiles.end(); ++it)
                if (SDL_HasIntersection(&it->rect, &r)) {
                    SDL_UnionRect(&it->rect, &r, &r);
                    draws = std::min(draws, it->draws);
                    _tiles.erase(it);
                    grown = true;
                    break;
                }
        }
        // The tiles merged above are already erased even when this gives up.
        if (draws < kMinDraws || double(r.w) * r.h > kMaxShare * width * height || !target) return 0;
        if (!_texture) {
            Uint32 format = SDL_PIXELFORMAT_ARGB8888;
            SDL_QueryTexture(target, &format, nullptr, nullptr, nullptr);
            _texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
            if (!_texture) return 0;
            SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_NONE);
        }
        if (SDL_SetRenderTarget(renderer, _texture) != 0) {
            SDL_SetRenderTarget(renderer, target);
            SDL_RenderSetClipRect(renderer, &rect);
            return 0;
        }
        draw(0, draws, r);
        SDL_SetRenderTarget(renderer, target);
        SDL_RenderSetClipRect(renderer, &rect);
        _tiles.push_back(Tile {r, draws});
        found = &_tiles.back();
    }
    if (SDL_RenderCopy(renderer, _texture, &rect, &rect) != 0) return 0;
    // Returns how many bottom layers the copied pixels stand for, or 0 when nothing was copied.
    return found->draws;
}
