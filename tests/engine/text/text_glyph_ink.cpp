// Where a font's letters show ink when drawn at another size: measured on a small picture of two letters
// made for the test, scaled as the renderer scales them.
#include "engine/text/engine_glyph_ink.h"
#include "text_test_util.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

using namespace texttest;

namespace {

constexpr int kCellW = 8, kCellH = 10;

// Two letters side by side, 8 x 10 pixels each: a stem (columns 2 to 4, every row) and the same stem with a
// thin tip in column 6 on one row in the middle, covered well enough to read as ink in its cell but not once
// the smoothing blends it with a blank row.
void WritePicture(const std::string& path)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2 * kCellW, kCellH, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FillRect(s, nullptr, 0x00FFFFFF);
    for (int letter = 0; letter < 2; ++letter) {
        const SDL_Rect stem{letter * kCellW + 2, 0, 3, kCellH};
        SDL_FillRect(s, &stem, 0xFFFFFFFF);
    }
    const SDL_Rect tip{kCellW + 6, kCellH / 2, 1, 1};
    SDL_FillRect(s, &tip, 0xC8FFFFFF);
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

} // namespace

TEST(GlyphInk, AThinTipCountsInItsCellAndFadesARowOff)
{
    zftest::TempDir dir;
    WritePicture(dir / "Font.png");
    const ScopedChdir in_dir(dir.path());
    CGlyphInk ink("Font.png");

    const struct {
        int letter, width, height, first, last;
        const char* what;
    } cases[] = {
        {0, kCellW, kCellH, 2, 4, "the stem in its cell"},
        {0, kCellW, kCellH - 1, 2, 4, "the stem a row shorter"},
        {0, kCellW, kCellH + 1, 2, 4, "the stem a row taller"},
        {1, kCellW, kCellH, 2, 6, "the tip in its cell"},
        {1, kCellW, kCellH - 1, 2, 4, "the tip a row shorter"},
    };
    for (const auto& c : cases) {
        const CGlyphInk::Columns seen = ink.Ink(c.letter * kCellW, 0, kCellW, kCellH, c.width, c.height);
        EXPECT_EQ(seen.first, c.first) << c.what;
        EXPECT_EQ(seen.last, c.last) << c.what;
    }
    // A rectangle outside the picture has no ink.
    EXPECT_TRUE(ink.Ink(kCellW, 0, 2 * kCellW, kCellH, kCellW, kCellH - 1).Empty());
}

TEST(GlyphInk, AMissingPictureIsLoggedOnceAndHasNoInk)
{
    zftest::TempDir dir;
    const ScopedChdir in_dir(dir.path());
    const LogWatch log;
    CGlyphInk ink("Textures\\Fonts\\Gone.png");
    EXPECT_TRUE(ink.Ink(0, 0, kCellW, kCellH, kCellW, kCellH - 1).Empty());
    EXPECT_TRUE(ink.Ink(0, 0, kCellW, kCellH, kCellW, kCellH + 1).Empty());
    EXPECT_EQ(log.Count("Gone.png not read"), 1u) << log.Text();
}
