// Opaque covers: where an upright quad draws only opaque texels at full alpha, what was drawn
// under it cannot show, so a change there changes nothing on the screen.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/compositor/compositor_traits.h"

struct FrameRecord;

// The screen rectangle that one quad (corners top-left, top-right, bottom-left, bottom-right) of a
// `tex_w` x `tex_h` texture hides wholly when blended over what lies under it, with a margin for
// its filtered edges: the quad must be upright and unmirrored, of full alpha at every corner, and
// show opaque blocks of the texture there. A part of the quad whose border is translucent (rounded
// corners, a soft edge) may still hide its inside. False when it hides nothing.
bool FindCover(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* quad, SDL_Rect& cover);

// Joins `next` into `into` when the two make one rectangle (pieces of a panel's edge side by side).
bool JoinCover(SDL_Rect& into, const SDL_Rect& next);
// Whether a cover is large enough to be kept (small ones cost more to cut around than they save).
bool WorthNoting(const SDL_Rect& cover);

// The screen rectangles outside which one quad of a `tex_w` x `tex_h` texture blended over the
// screen changes nothing (its texels there are wholly transparent), a few at most, appended to
// `out`: the quad must be an upright, unmirrored copy of whole texels at their own size on whole
// pixels in one colour, and the texture's shown blocks known. None appended when it shows nothing
// at all. False when that is not known: then any pixel of the quad may change.
bool FindShownParts(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* quad,
                    std::vector<SDL_Rect>& out);

// Appends to `out` the quads (four corners each) that draw of one such quad what it shows inside
// the rectangle `clip` of the screen: its parts there that hold texels not wholly transparent,
// each copied at its own size as the whole quad copies it. False (nothing appended) when the quad
// is not such a copy. `scratch` is working space.
bool CutToShown(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* quad, const SDL_Rect& clip,
                std::vector<SDL_Rect>& scratch, std::vector<SDL_Vertex>& out);

// The same for a quad filled with one colour (a picture of one colour drawn as coloured quads).
bool FindFillCover(const SDL_Vertex* quad, SDL_Rect& cover);

// `rect` less the parts that any of `covers` hides, as a few rectangles appended to `out`. When
// the pieces would grow too many, the rest is left whole (it holds every pixel not hidden).
void Uncovered(const SDL_Rect& rect, const std::vector<SDL_Rect>& covers, std::vector<SDL_Rect>& out);

// Notes on the frame's last draw what its quads hide: of a texture with these traits, or filled
// with one colour when `texture` is null. `scratch` is working space.
void NoteCovers(const DeviceTextureTraits& traits, SDL_Texture* texture, const std::vector<SDL_Vertex>& quads,
                std::vector<SDL_Rect>& scratch, FrameRecord& frame);
