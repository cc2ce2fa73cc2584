#include "engine/text/engine_glyph_ink.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <utility>

namespace {

// A pixel is ink when at least this well covered (of 255): where the dark label colours on a light backdrop
// stand out by half their contrast. The fainter rim of a letter's smoothing does not count.
constexpr int kInkAlpha = 115;
// Scaled drawings measured per font at most; labels use a few sizes each.
constexpr size_t kMaxKnown = 8192;

} // namespace

CGlyphInk::CGlyphInk(std::string texture) : _texture(std::move(texture)) {}

CGlyphInk::~CGlyphInk()
{
    if (_picture) SDL_FreeSurface(_picture);
}

bool CGlyphInk::Loaded()
{
    if (_tried) return _picture != nullptr;
    _tried = true;
    ByteVector file;
    SDL_Surface* decoded = nullptr;
    if (CFileSystem::Instance().ReadFile(_texture, file) && !file.empty()) {
        if (SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())))
            decoded = IMG_Load_RW(rw, 1);
    }
    if (decoded) {
        _picture = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(decoded);
    }
    if (!_picture)
        GetLog().WarningInLogOnly("Warning: font picture %s not read: letters drawn a row off their cells keep "
                                  "the cells' places.",
                                  _texture.c_str());
    return _picture != nullptr;
}

CGlyphInk::Columns CGlyphInk::Ink(int x, int y, int w, int h, int width, int height)
{
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0 || !Loaded()) return {};
    if (x < 0 || y < 0 || x + w > _picture->w || y + h > _picture->h) return {};
    const auto key = std::make_tuple(x, y, w, h, width, height);
    if (const auto it = _known.find(key); it != _known.end()) return it->second;

    Columns ink;
    SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect from{x, y, w, h};
    if (drawn && SDL_SoftStretchLinear(_picture, &from, drawn, nullptr) == 0) {
        ink.first = width;
        for (int row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(drawn->pixels) +
                                                               row * drawn->pitch);
            for (int col = 0; col < width; ++col) {
                if (static_cast<int>(line[col] >> 24) < kInkAlpha) continue;
                ink.first = std::min(ink.first, col);
                ink.last = std::max(ink.last, col);
            }
        }
        if (ink.last < 0) ink = Columns{};
    }
    if (drawn) SDL_FreeSurface(drawn);
    if (_known.size() < kMaxKnown) _known.emplace(key, ink);
    return ink;
}
