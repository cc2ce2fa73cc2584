// What the compositor knows of a device texture's pixels, learnt when they are uploaded.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <cstdint>
#include <vector>

// What the renderer may know of a device texture (its user data; none for a texture without it):
// fully opaque textures are drawn without blending, and a texture whose colour already holds a
// tint draws vertices of that tint as white.
struct DeviceTextureTraits {
    bool opaque = false;
    bool tinted = false;
    uint32_t tint = 0xFFFFFF;      // RGB multiplied into the pixels when tinted
    bool uniform = false;          // every pixel is `colour` (ARGB)
    uint32_t colour = 0;
    // Which blocks of 4 x 4 texels are wholly opaque, as running sums of those that are not, a row
    // of (blocks_w + 1) sums per block row and one more row (empty when not known): an upright
    // draw of an opaque part hides what lies under it (see compositor_covers.h).
    int blocks_w = 0, blocks_h = 0;
    std::vector<uint16_t> clear_blocks;
    // Which blocks of 4 x 4 texels (the last of a row or column cut short by the picture's edge)
    // show anything (a texel not wholly transparent), as running sums of those that do in the same
    // layout, over shown_w x shown_h blocks (empty when every block shows something or it is not
    // known): a picture moved or faded changes the screen only there.
    int shown_w = 0, shown_h = 0;
    std::vector<uint16_t> shown_blocks;
};

// Notes in `traits` which blocks of the w x h ARGB picture are wholly opaque (after `opaque` is
// set: a picture opaque throughout needs no blocks). Pictures of more blocks than the sums can
// count are left unknown.
void FindOpaqueBlocks(DeviceTextureTraits& traits, const uint32_t* pixels, int w, int h);
// Notes in `traits` which blocks of the w x h ARGB picture show anything, when some do not.
void FindShownBlocks(DeviceTextureTraits& traits, const uint32_t* pixels, int w, int h);
