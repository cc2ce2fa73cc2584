// The own DDS reader: plain 32-bit and 16-bit ARGB and DXT1, DXT3, DXT5, top level only.
#include "engine/render/engine_texture_internal.h"

#include "engine/base/engine_log.h"

#include <cstring>

namespace {

// Counts set bits by clearing the lowest one on each pass, so 0x00FF0000 gives 8; only the number
// of bits matters to the format test below, not where they sit.
int BitCount(uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// 5-6-5 colour to 8-bit channels.
void Unpack565(uint16_t c, int& r, int& g, int& b)
{
    // Scales each field to 0..255 with integer division: a 5-bit 31 gives 255, 16 gives 131; the
    // 6-bit green 63 gives 255.
    r = ((c >> 11) & 31) * 255 / 31;
    g = ((c >> 5) & 63) * 255 / 63;
    b = (c & 31) * 255 / 31;
}

uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Decodes the colour part of a DXT block into 16 ARGB values (alpha 255, or 0 for the
// transparent entry of a one-bit-alpha DXT1 block).
void DecodeColorBlock(const uint8_t* block, bool dxt1, uint32_t out[16])
{
    const uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    const uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    int r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    Unpack565(c0, r[0], g[0], b[0]);
    Unpack565(c1, r[1], g[1], b[1]);
    // Four-colour mode interpolates two thirds between the endpoints; a DXT1 block with c0 <= c1
    // instead has one midpoint and a transparent black entry at index 3.
    if (!dxt1 || c0 > c1) {
        r[2] = (2 * r[0] + r[1]) / 3; g[2] = (2 * g[0] + g[1]) / 3; b[2] = (2 * b[0] + b[1]) / 3;
        r[3] = (r[0] + 2 * r[1]) / 3; g[3] = (g[0] + 2 * g[1]) / 3; b[3] = (b[0] + 2 * b[1]) / 3;
    } else {
        r[2] = (r[0] + r[1]) / 2; g[2] = (g[0] + g[1]) / 2; b[2] = (b[0] + b[1]) / 2;
        r[3] = g[3] = b[3] = 0;
        a[3] = 0;
    }
    // Sixteen 2-bit indices, texel 0 in the lowest bits, rows of four top to bottom.
    const uint32_t bits = ReadU32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const int k = (bits >> (2 * i)) & 3;
        out[i] = Argb(a[k], r[k], g[k], b[k]);
    }
}

void DecodeDxt(const uint8_t* data, int width, int height, CTexture::EFormat format,
               std::vector<uint32_t>& pixels)
{
    // Blocks cover 4 x 4 pixels, rounded up: a width of 5 needs 2 block columns.
    const int bw = std::max(1, (width + 3) / 4);
    const int bh = std::max(1, (height + 3) / 4);
    const size_t block_size = format == CTexture::fmtDXT1 ? 8 : 16;
    pixels.assign(size_t(width) * size_t(height), 0);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            // Blocks follow each other row by row, bw to a block row, 8 bytes each for DXT1 and 16
            // otherwise.
            const uint8_t* block = data + (size_t(by) * bw + bx) * block_size;
            uint32_t texels[16];
            if (format == CTexture::fmtDXT1) {
                DecodeColorBlock(block, true, texels);
            } else {
                // In DXT3 and DXT5 blocks the alpha part comes first and the colour part takes the
                // last 8 bytes; colour is decoded as never having DXT1 transparency.
                DecodeColorBlock(block + 8, false, texels);
                int alpha[16];
                if (format == CTexture::fmtDXT3) {
                    for (int i = 0; i < 16; ++i) {
                        // Two 4-bit alphas per byte, low nibble first; times 17 spreads 15 to 255
                        // and 8 to 136.
                        const int nib = (block[i / 2] >> ((i & 1) * 4)) & 15;
                        alpha[i] = nib * 17;
                    }
                } else {
                    int a[8];
                    a[0] = block[0];
                    a[1] = block[1];
                    // With a0 > a1 six values are interpolated between them (a0 = 255, a1 = 0
                    // gives a[2] = 218); otherwise four, plus fixed 0 and 255.
                    if (a[0] > a[1]) {
                        for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
                    } else {
                        for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
                        a[6] = 0;
                        a[7] = 255;
                    }
                    uint64_t bits = 0;
                    // The six index bytes form 48 bits, 3 bits per texel, picking one of the eight
                    // alphas.
                    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
                    for (int i = 0; i < 16; ++i) alpha[i] = a[(bits >> (3 * i)) & 7];
                }
                for (int i = 0; i < 16; ++i) texels[i] = (texels[i] & 0x00FFFFFFu) | (uint32_t(alpha[i]) << 24);
            }
            // Edge blocks are clipped: for a width of 5 the second block column writes only x = 4.
            for (int py = 0; py < 4; ++py) {
                const int y = by * 4 + py;
                if (y >= height) break;
                for (int px = 0; px < 4; ++px) {
                    const int x = bx * 4 + px;
                    if (x >= width) break;
                    pixels[size_t(y) * width + x] = texels[py * 4 + px];
                }
            }
        }
    }
}

} // namespace

// ---- the own DDS reader ----

bool ReadDdsImage(const std::vector<uint8_t>& file, DdsImage& image)
{
    // A file without the magic gives false with no message, unlike the failures below that are
    // logged.
    if (file.size() < 4 || ReadU32(file.data()) != 0x20534444u) return false;  // "DDS "
    // The pixel data starts at offset 128, after the magic and the header, so a file of 128 bytes
    // or less holds no pixels.
    if (file.size() <= 128) {
        GetLog().Error("Error: corrupted dds file!");
        return false;
    }
    const uint8_t* h = file.data();
    const uint32_t height = ReadU32(h + 12);
    const uint32_t width = ReadU32(h + 16);
    const uint32_t pitch = ReadU32(h + 20);
    const uint32_t flags = ReadU32(h + 8);
    const uint32_t mip_count = ReadU32(h + 28);
    const uint32_t pf_flags = ReadU32(h + 80);
    const uint32_t fourcc = ReadU32(h + 84);
    const uint32_t masks[4] = {ReadU32(h + 92), ReadU32(h + 96), ReadU32(h + 100), ReadU32(h + 104)};

    CTexture::EFormat format = CTexture::fmtNone;
    // Flag 4 of the pixel format marks a four-character code; a code other than the three DXT ones
    // leaves fmtNone.
    if (pf_flags & 4) {
        if (fourcc == ReadU32(reinterpret_cast<const uint8_t*>("DXT1"))) format = CTexture::fmtDXT1;
        else if (fourcc == ReadU32(reinterpret_cast<const uint8_t*>("DXT3"))) format = CTexture::fmtDXT3;
        else if (fourcc == ReadU32(reinterpret_cast<const uint8_t*>("DXT5"))) format = CTexture::fmtDXT5;
    } else {
        // Only the bit counts of the four masks choose the format; their positions are not
        // checked.
        const int b0 = BitCount(masks[0]), b1 = BitCount(masks[1]), b2 = BitCount(masks[2]),
                  b3 = BitCount(masks[3]);
        if (b0 == 8 && b1 == 8 && b2 == 8 && b3 == 8) format = CTexture::fmtA8R8G8B8;
        else if (b0 == 4 && b1 == 4 && b2 == 4 && b3 == 4) format = CTexture::fmtA4R4G4B4;
    }
    if (format == CTexture::fmtNone) {
        GetLog().Error("Error: unknown dds format!");
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        GetLog().Error("Error: corrupted dds file!");
        return false;
    }
    // Only the top level is read, so further mip levels in the file are simply not used.
    size_t row_bytes = 0;
    size_t rows = 0;
    switch (format) {
    case CTexture::fmtA8R8G8B8: row_bytes = size_t(width) * 4; rows = height; break;
    case CTexture::fmtA4R4G4B4: row_bytes = size_t(width) * 2; rows = height; break;
    // Compressed sizes count block rows: a width of 10 gives 3 blocks of 8 bytes, 24 bytes a row,
    // and a height of 10 gives 3 rows.
    case CTexture::fmtDXT1: row_bytes = size_t((width + 3) / 4) * 8; rows = (height + 3) / 4; break;
    default: row_bytes = size_t((width + 3) / 4) * 16; rows = (height + 3) / 4; break;
    }
    // Uncompressed rows may be padded to the header's pitch (flag 0x8).
    size_t src_pitch = row_bytes;
    const bool compressed = format >= CTexture::fmtDXT1;
    if (!compressed && (flags & 0x8) && pitch >= row_bytes) src_pitch = pitch;
    // The last row needs only its own bytes, not a full pitch: 3 rows of 40 bytes at pitch 64 need
    // 168.
    const size_t need = src_pitch * (rows - 1) + row_bytes;
    if (file.size() - 128 < need) {
        GetLog().Error("Error: corrupted dds file!");
        return false;
    }
    const uint8_t* data = file.data() + 128;
    image.width = int(width);
    image.height = int(height);
    // The header's level count is passed on although only the top level is decoded.
    image.levels = int(mip_count);
    image.format = format;
    if (compressed) {
        DecodeDxt(data, int(width), int(height), format, image.pixels);
        return true;
    }
    image.pixels.assign(size_t(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + src_pitch * y;
        uint32_t* out = image.pixels.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (format == CTexture::fmtA8R8G8B8) {
                // Read with the same byte order as the magic test, giving ARGB unchanged.
                out[x] = ReadU32(row + 4 * x);
            } else {
                const uint16_t p = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
                // The 16-bit pixel holds alpha in its top nibble; each nibble times 17 spans
                // 0..255.
                out[x] = Argb(((p >> 12) & 15) * 17, ((p >> 8) & 15) * 17, ((p >> 4) & 15) * 17, (p & 15) * 17);
            }
        }
    }
    return true;
}
