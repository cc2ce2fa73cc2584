#include "engine/compositor/compositor_scaled_copies.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The value as a whole number when it is one (within float noise), else false.
bool Whole(float v, int& out)
{
    const float r = std::round(v);
    if (std::fabs(v - r) > 1e-3f || std::fabs(r) > 1e6f) return false;
    out = int(r);
    return true;
}

// The texture coordinate `c` of a texture `size` texels across put on the edge of a texel when it
// lies within float noise of one: the smallest float whose product with the size, as the renderer
// reckons it, cuts to that texel.
float OnTexelEdge(float c, int size)
{
    // Most coordinates name an edge exactly (this runs for every quad of every frame).
    const float texels = c * float(size);
    if (texels == std::trunc(texels) || !(std::fabs(texels) < 1e6f)) return c;
    int texel = 0;
    if (size <= 0 || !Whole(texels, texel) || texel < 0 || texel > size) return c;
    return TexelEdge(texel, size);
}

} // namespace

float TexelEdge(int texel, int size)
{
    float edge = float(texel) / float(size);
    while (int(edge * float(size)) < texel) edge = std::nextafter(edge, 2.0f);
    return edge;
}

size_t CScaledCopies::KeyHash::operator()(const Key& k) const
{
    size_t h = std::hash<const void*>()(k.source);
    for (const int v : {k.sx, k.sy, k.sw, k.sh, k.dw, k.dh}) h = h * 1000003u ^ std::hash<int>()(v);
    return h;
}

SDL_Texture* CScaledCopies::Find(SDL_Renderer* renderer, SDL_Texture* source, const SDL_Vertex* q, SDL_Vertex* out)
{
    if (!renderer || !source) return nullptr;
    // Upright, texture coordinates on whole texels in the same order as the corners.
    if (q[0].position.y != q[1].position.y || q[2].position.y != q[3].position.y ||
        q[0].position.x != q[2].position.x || q[1].position.x != q[3].position.x)
        return nullptr;
    if (q[0].tex_coord.y != q[1].tex_coord.y || q[2].tex_coord.y != q[3].tex_coord.y ||
        q[0].tex_coord.x != q[2].tex_coord.x || q[1].tex_coord.x != q[3].tex_coord.x)
        return nullptr;
    // The pixels the renderer fills for the quad: it cuts the corner and the size to whole pixels
    // towards zero, each on its own.
    const float fw = q[3].position.x - q[0].position.x, fh = q[3].position.y - q[0].position.y;
    if (!(std::fabs(q[0].position.x) < 1e6f) || !(std::fabs(q[0].position.y) < 1e6f) || !(fw < 1e6f) || !(fh < 1e6f))
        return nullptr;
    const int x0 = int(q[0].position.x), y0 = int(q[0].position.y);
    const int x1 = x0 + int(fw), y1 = y0 + int(fh);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(source, nullptr, nullptr, &tw, &th) != 0) return nullptr;
    int u0, v0, u1, v1;
    if (!Whole(q[0].tex_coord.x * float(tw), u0) || !Whole(q[0].tex_coord.y * float(th), v0) ||
        !Whole(q[3].tex_coord.x * float(tw), u1) || !Whole(q[3].tex_coord.y * float(th), v1))
        return nullptr;
    if (u0 < 0 || v0 < 0 || u1 > tw || v1 > th || u1 <= u0 || v1 <= v0) return nullptr;
    const Key key {source, u0, v0, u1 - u0, v1 - v0, x1 - x0, y1 - y0};
    if (key.sw == key.dw && key.sh == key.dh) return nullptr;

    SDL_Texture* copy = nullptr;
    if (auto it = _copies.find(key); it != _copies.end()) {
        it->second.used = _frame;
        copy = it->second.texture;
    } else {
        copy = Make(renderer, key);
        if (!copy) return nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = q[i];
        out[i].position.x = float((i & 1) ? x1 : x0);
        out[i].position.y = float((i & 2) ? y1 : y0);
        out[i].tex_coord.x = (i & 1) ? 1.0f : 0.0f;
        out[i].tex_coord.y = (i & 2) ? 1.0f : 0.0f;
    }
    return copy;
}

SDL_Texture* CScaledCopies::Make(SDL_Renderer* renderer, const Key& key)
{
    const size_t texels = size_t(key.dw) * size_t(key.dh);
    if (_texels + texels > kMaxTexels) return nullptr;
    SDL_Texture* copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, key.dw, key.dh);
    if (!copy) return nullptr;
    // The source scaled as it is, without its blending or tint (the draw applies them to the copy).
    // The renderer's target and clip rectangle are put back afterwards.
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    SDL_Rect clip {};
    SDL_RenderGetClipRect(renderer, &clip);
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureBlendMode(key.source, &blend);
    SDL_GetTextureColorMod(key.source, &r, &g, &b);
    SDL_GetTextureAlphaMod(key.source, &a);
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(key.source, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(key.source, 255, 255, 255);
    SDL_SetTextureAlphaMod(key.source, 255);
    const SDL_Rect from {key.sx, key.sy, key.sw, key.sh};
    bool ok = SDL_SetRenderTarget(renderer, copy) == 0;
    ok = ok && SDL_RenderCopy(renderer, key.source, &from, nullptr) == 0;
    SDL_SetRenderTarget(renderer, target);
    if (clipped) SDL_RenderSetClipRect(renderer, &clip);
    SDL_SetTextureBlendMode(key.source, blend);
    SDL_SetTextureColorMod(key.source, r, g, b);
    SDL_SetTextureAlphaMod(key.source, a);
    if (!ok) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureScaleMode(copy, SDL_ScaleModeLinear);
    _copies[key] = Copy {copy, _frame};
    _texels += texels;
    return copy;
}

void CScaledCopies::EndFrame()
{
    // The idle copies are looked for now and then, not on every frame.
    if (++_frame % kSweepFrames != 0) return;
    for (auto it = _copies.begin(); it != _copies.end();) {
        if (_frame - it->second.used > kIdleFrames) {
            SDL_DestroyTexture(it->second.texture);
            _texels -= size_t(it->first.dw) * size_t(it->first.dh);
            it = _copies.erase(it);
        } else {
            ++it;
        }
    }
}

void CScaledCopies::Clear()
{
    for (auto& [key, copy] : _copies) SDL_DestroyTexture(copy.texture);
    _copies.clear();
    _texels = 0;
}

void SnapToPixels(std::vector<SDL_Vertex>& quads, int tex_w, int tex_h)
{
    for (size_t q = 0; q + 4 <= quads.size(); q += 4) {
        SDL_Vertex* v = &quads[q];
        if (v[0].position.y != v[1].position.y || v[2].position.y != v[3].position.y ||
            v[0].position.x != v[2].position.x || v[1].position.x != v[3].position.x ||
            !(v[3].position.x > v[0].position.x) || !(v[3].position.y > v[0].position.y))
            continue;
        if (v[0].tex_coord.y != v[1].tex_coord.y || v[2].tex_coord.y != v[3].tex_coord.y ||
            v[0].tex_coord.x != v[2].tex_coord.x || v[1].tex_coord.x != v[3].tex_coord.x)
            continue;
        if (std::memcmp(&v[0].color, &v[1].color, sizeof v[0].color) != 0 ||
            std::memcmp(&v[0].color, &v[2].color, sizeof v[0].color) != 0 ||
            std::memcmp(&v[0].color, &v[3].color, sizeof v[0].color) != 0)
            continue;
        const float w = v[3].position.x - v[0].position.x, h = v[3].position.y - v[0].position.y;
        if (!(std::fabs(v[0].position.x) < 1e6f) || !(std::fabs(v[0].position.y) < 1e6f) || !(w < 1e6f) || !(h < 1e6f))
            continue;
        const float x0 = float(int(v[0].position.x)), y0 = float(int(v[0].position.y));
        const float x1 = x0 + float(int(w)), y1 = y0 + float(int(h));
        v[0].position = v[2].position = SDL_FPoint {x0, y0};
        v[1].position = v[3].position = SDL_FPoint {x1, y0};
        v[2].position.y = v[3].position.y = y1;
        v[0].tex_coord.x = v[2].tex_coord.x = OnTexelEdge(v[0].tex_coord.x, tex_w);
        v[1].tex_coord.x = v[3].tex_coord.x = OnTexelEdge(v[1].tex_coord.x, tex_w);
        v[0].tex_coord.y = v[1].tex_coord.y = OnTexelEdge(v[0].tex_coord.y, tex_h);
        v[2].tex_coord.y = v[3].tex_coord.y = OnTexelEdge(v[2].tex_coord.y, tex_h);
    }
}
