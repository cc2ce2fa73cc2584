#include "engine/compositor/compositor_still_layers.h"

#include <algorithm>
#include <cstdint>

namespace {

bool Holds(const SDL_Rect& outer, const SDL_Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

} // namespace

void CStillLayers::Changed(const SDL_Rect& rect, size_t lowest)
{
    // A tile that holds changed draws keeps the largest part of it the change left alone (the
    // wheel's tile below a band of clouds that moved), or goes.
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        SDL_Rect cut;
        if (it->draws <= lowest || !SDL_IntersectRect(&it->rect, &rect, &cut)) {
            ++it;
            continue;
        }
        const SDL_Rect& t = it->rect;
        const SDL_Rect parts[4] = {{t.x, t.y, t.w, cut.y - t.y},
                                   {t.x, cut.y + cut.h, t.w, t.y + t.h - cut.y - cut.h},
                                   {t.x, t.y, cut.x - t.x, t.h},
                                   {cut.x + cut.w, t.y, t.x + t.w - cut.x - cut.w, t.h}};
        const SDL_Rect* best = std::max_element(parts, parts + 4, [](const SDL_Rect& a, const SDL_Rect& b) {
            return int64_t(a.w) * a.h < int64_t(b.w) * b.h;
        });
        if (best->w >= kMargin && best->h >= kMargin) {
            it->rect = *best;
            ++it;
        } else {
            it = _tiles.erase(it);
        }
    }
}

void CStillLayers::Renumbered(size_t same_places)
{
    _tiles.erase(std::remove_if(_tiles.begin(), _tiles.end(), [&](const Tile& t) { return t.draws > same_places; }),
                 _tiles.end());
    _seen.erase(std::remove_if(_seen.begin(), _seen.end(), [&](const Seen& s) { return s.lowest > same_places; }),
                _seen.end());
}

void CStillLayers::NextFrame()
{
    _seen.swap(_seen_now);
    _seen_now.clear();
}

void CStillLayers::Release()
{
    if (_texture) SDL_DestroyTexture(_texture);
    _texture = nullptr;
    _tiles.clear();
}

size_t CStillLayers::Draw(SDL_Renderer* renderer, const SDL_Rect& rect, size_t lowest, int width, int height,
                          const std::function<void(size_t, size_t, const SDL_Rect&)>& draw,
                          const std::function<void(SDL_Rect&, size_t)>& widen)
{
    if (!renderer || lowest < kMinDraws) return 0;
    const Tile* found = nullptr;
    for (const Tile& t : _tiles)
        if (t.draws <= lowest && Holds(t.rect, rect) && (!found || t.draws > found->draws)) found = &t;

    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    if (!found) {
        // A place is worth a tile once it was drawn again over the same still draws on the frame
        // before as well: one drawn again now and then (clouds that move every few frames) would
        // make a tile that the next change drops unused.
        _seen_now.push_back(Seen {rect, lowest});
        const bool again = std::any_of(_seen.begin(), _seen.end(), [&](const Seen& s) {
            return s.lowest == lowest && SDL_HasIntersection(&s.rect, &rect);
        });
        if (!again) return 0;
        // A new tile around the place; the tiles it overlaps go into it (they share the texture).
        SDL_Rect r {rect.x - kMargin, rect.y - kMargin, rect.w + 2 * kMargin, rect.h + 2 * kMargin};
        const SDL_Rect screen {0, 0, width, height};
        if (!SDL_IntersectRect(&r, &screen, &r)) return 0;
        size_t draws = lowest;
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
            // No draw below may be cut by the tile's edge where cutting changes its inside.
            if (!grown && widen) {
                SDL_Rect wider = r;
                widen(wider, draws);
                grown = !SDL_RectEquals(&wider, &r);
                r = wider;
            }
        }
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
    return found->draws;
}
