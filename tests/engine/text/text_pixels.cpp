// A centred two-line label with a drop shadow and the pointer, drawn by the real engine core with the
// game's own font and cursor on the software renderer, read back and compared with a small reference
// picture. ZF_UPDATE_TEXT_REFERENCE=1 writes the reference instead. The game's own labels, drawn the
// same way and enlarged as the window shows the screen, keep the gaps between their letters even.
#include "engine/core/engine_core_internal.h"
#include "engine/text/engine_cursor.h"
#include "engine/core/engine_input.h"
#include "engine/text/engine_langtext.h"
#include "support/pixel_compare.h"
#include "support/test_support.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using zftest::SurfacePtr;

namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 96;
constexpr uint32_t kBackground = 0xFF3C6E5A;
const char* const kReference = ZF_TEST_DATA_DIR "/text/LabelReference.png";

} // namespace

// The real engine core on the software renderer, once per process.
static CEngineCore& StartCore()
{
    static bool started = false;
    CEngineCore& core = CEngineCore::Instance();
    if (!started) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        started = core.Init("ZerafineTest", "Zerafine text", true);
        g_EngineCore = &core;
    }
    return core;
}

TEST(TextPixels, CentredShadowedLabelAndPointerMatchTheReference)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(ZF_GAME_DATA_DIR);
    CEngineCore& core = StartCore();
    ASSERT_TRUE(core.GetDevice());
    CTextKeeper::Instance().SelectLanguage(0);
    AttachCursorToMouse();
    CMouse::Instance().SetPosition(150, 45);
    ASSERT_EQ(CCursor::Instance().GetCurrentName(), "default");

    TextLabel text;
    text.alias = "PixelTest";
    text.text = "Zerafine|Score %d";
    text.param_count = 1;
    text.font_id = 0;
    text.align = TextLabel::alCenter;
    text.style.height = 19.0f;
    text.style.spacing = 1;
    text.style.color = 0xFFF5C431;
    text.style.shadow = true;
    text.style.shadow_color = 0xC02B1D14;
    text.style.shadow_offset_x = 2.0f;
    text.style.shadow_offset_y = 2.0f;
    CStaticLabel label;
    label.SetLabel(text);
    label.SetParam(1250);
    label.SetPosition(80, 36);

    ASSERT_TRUE(core.BeginFrame());
    core.Clear(kBackground);
    label.Draw();
    CMouse::Instance().DrawCursor();
    const SurfacePtr shot = zftest::ReadBack(core.GetDevice(), SDL_Rect{0, 0, kWidth, kHeight});
    ASSERT_TRUE(shot) << SDL_GetError();
    core.EndFrame();
    CMouse::Instance().SetCursorService(nullptr);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(label.GetText(), "Zerafine|Score 1250");
    EXPECT_EQ(label.GetQuadCount(), 2u * 18u);

    // Small differences of filtering are allowed; a moved, missing or recoloured letter is not.
    const zftest::PixelComparison compared =
        zftest::CompareWithReference(shot.get(), kReference, "ZF_UPDATE_TEXT_REFERENCE", 24);
    if (compared.written) GTEST_SKIP() << "reference written: " << kReference;
    ASSERT_EQ(compared.error, "");
    EXPECT_GT(zftest::CountOtherThan(compared.reference.get(), kBackground), 400) << "the reference shows too little";
    EXPECT_LE(compared.differing, kWidth * kHeight / 200)
        << compared.differing << " pixels differ; shot pixels drawn: " << zftest::CountOtherThan(shot.get(), kBackground);
    if (HasFailure()) {
        const std::string actual = (cwd / "LabelActual.png").string();
        IMG_SavePNG(shot.get(), actual.c_str());
        ADD_FAILURE() << "the drawn picture is in " << actual;
    }
}

namespace {

// The columns of a drawing whose pixels stand out from the background somewhere between two rows.
std::vector<bool> InkedColumns(const SDL_Surface* s, int top, int bottom, uint32_t background)
{
    // Half the contrast of the faintest text colour on its backdrop: the faint rim of a letter's
    // smoothing does not count, its body does.
    constexpr int kInk = 100;
    std::vector<bool> inked(static_cast<size_t>(s->w), false);
    for (int y = std::max(top, 0); y < std::min(bottom, s->h); ++y)
        for (int x = 0; x < s->w; ++x)
            if (zftest::ChannelDistance(zftest::PixelAt(s, x, y), background) >= kInk) inked[x] = true;
    return inked;
}

// The blank columns between the ink of each letter and the next, in the columns of a drawing `scale`
// times the size of the screen. The ink of a letter is every run of inked columns whose middle lies
// nearer its own rectangle than the neighbours' (rectangles of outlined letters overlap a little). A
// letter without ink of its own has run into a neighbour: its gaps are -1.
std::vector<int> GapsBetweenLetters(const std::vector<bool>& inked, const std::vector<CStaticLabel::Quad>& quads,
                                    size_t first, size_t end, float scale)
{
    std::vector<float> bounds;   // letter k owns columns [bounds[k], bounds[k + 1])
    bounds.push_back(quads[first].rect.left * scale - 1.0f);
    for (size_t k = first + 1; k < end; ++k)
        bounds.push_back((quads[k - 1].rect.right + quads[k].rect.left) / 2.0f * scale);
    bounds.push_back(quads[end - 1].rect.right * scale + 1.0f);
    const size_t letters = end - first;
    std::vector<int> left(letters, -1), right(letters, -1);
    const int from = std::max(0, static_cast<int>(bounds.front()));
    const int to = std::min(static_cast<int>(inked.size()), static_cast<int>(bounds.back()) + 1);
    for (int x = from; x < to;) {
        if (!inked[x]) { ++x; continue; }
        int stop = x;
        while (stop < to && inked[stop]) ++stop;
        const float middle = (x + stop) / 2.0f;
        for (size_t k = 0; k < letters; ++k) {
            if (middle < bounds[k] || middle >= bounds[k + 1]) continue;
            if (left[k] < 0) left[k] = x;
            right[k] = stop - 1;
        }
        x = stop;
    }
    std::vector<int> gaps;
    for (size_t k = 1; k < letters; ++k)
        gaps.push_back(left[k] < 0 || left[k - 1] < 0 ? -1 : left[k] - right[k - 1] - 1);
    return gaps;
}

// The canvas enlarged with linear filtering, as the window shows it at a larger size.
SurfacePtr Enlarged(SDL_Surface* canvas, int width, int height)
{
    SurfacePtr big(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (big && SDL_SoftStretchLinear(canvas, nullptr, big.get(), nullptr) != 0) big.reset();
    return big;
}

struct SpacedText {
    const char* alias;
    const char* param;   // nullptr: the label takes none; text or a number otherwise
};

} // namespace

// Words of the menu's panels, the level's panel, the name button and the shop, each in its label's own
// font, height and spacing: the blank between one letter's ink and the next is the same all along the
// word, give or take a pixel, on the 800 x 600 screen and as a full-screen window enlarges it.
TEST(TextPixels, LettersOfAWordStandEvenlyApart)
{
    const SpacedText words[] = {
        {"Game_level", "9"},          {"Menu_level", "9"},          {"Game_bonus_level", "4"},
        {"Menu_profile", "Maximilianus"},                          {"Menu_profile", "Wilhelmina"},
        {"Menu_playing_as", nullptr}, {"Menu_titles_hint", nullptr}, {"Menu_title", "Mayor"},
        {"Menu_start", nullptr},      {"Menu_options", nullptr},    {"Menu_relax", nullptr},
        {"Menu_exit", nullptr},       {"Menu_score_caption", nullptr},
        {"Menu_score", "1234567"},    {"Menu_resource", "890"},     {"Game_moves_caption", nullptr},
        {"CityShop_title", nullptr},  {"CityShop_buy", nullptr},    {"CityShop_built", nullptr},
        {"CityShop_dear", nullptr},   {"CityShop_continue", nullptr}, {"CityShop_finish", nullptr},
        {"CityShop_name_101", nullptr}, {"CityShop_name_103", nullptr}, {"CityShop_name_206", nullptr},
        {"CityShop_name_303", nullptr}, {"CityShop_name_601", nullptr}, {"CityShop_price", "1450"},
        {"Menu_best_title", nullptr},   // the body font a row shorter than its cells
    };
    // The screen itself, and the screen as a 1920 x 1080 display shows it in full screen (the height fills).
    const struct { int width, height; } sizes[] = {{800, 600}, {1440, 1080}};

    const zftest::ScopedChdir in_game_folder(ZF_GAME_DATA_DIR);
    CEngineCore& core = StartCore();
    ASSERT_TRUE(core.GetDevice());
    CTextKeeper::Instance().SelectLanguage(0);

    int words_measured = 0;
    for (const SpacedText& w : words) {
        SCOPED_TRACE(w.alias);
        ASSERT_TRUE(CTextKeeper::Instance().HasLabel(w.alias));
        CStaticLabel label;
        label.SetLabel(w.alias);
        if (w.param) {
            const std::string p = w.param;
            if (std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
                label.SetParam(std::stoi(p));
            else
                label.SetParam(p);
        }
        // Left-aligned labels from the left edge, others from the middle; a little below the top.
        label.SetPosition(label.GetLabel().align == TextLabel::alLeft ? 40.0f : 400.0f, 40.0f);
        // Dark letters on white; light ones on black, where an outline is as dark as the backdrop and the
        // gaps are those between the letters' bright bodies, which the outlines may join.
        const uint32_t colour = label.GetColor();
        const bool dark = ((colour >> 16) & 0xFF) < 0x80 && ((colour >> 8) & 0xFF) < 0x80 && (colour & 0xFF) < 0x80;
        const uint32_t backdrop = dark ? 0xFFFFFFFF : 0xFF000000;
        ASSERT_TRUE(core.BeginFrame());
        core.Clear(backdrop);
        label.Draw();
        const SurfacePtr canvas = zftest::ReadBack(core.GetDevice(), SDL_Rect{0, 0, 800, 600});
        core.EndFrame();
        ASSERT_TRUE(canvas) << SDL_GetError();

        const std::string& text = label.GetText();
        const std::vector<CStaticLabel::Quad>& quads = label.GetQuads();
        ASSERT_FALSE(label.GetLabel().style.shadow);
        ASSERT_EQ(quads.size(), text.size()) << text;
        const FRect box = label.GetBoundingBox();
        for (const auto& size : sizes) {
            const float scale = static_cast<float>(size.height) / 600.0f;
            // One pixel, and when the window enlarges the screen by a fraction, one window pixel more: that is
            // the stretch's own rounding, which the game cannot undo. A screen column lands on a fraction of a
            // window pixel, and the linear smoothing puts each edge of ink, faint or strong, on one whole pixel
            // or the next: "Maximilianus", whose gaps on the screen are all 2 pixels, shows them as 3 to 5
            // window pixels at 1440 x 1080 (taking half of the contrast as the threshold of ink does no better).
            const bool whole_scale = std::floor(scale) == scale;
            const int spread = whole_scale ? 1 : 2;
            SurfacePtr shown = size.width == 800 ? SurfacePtr(SDL_DuplicateSurface(canvas.get()))
                                                 : Enlarged(canvas.get(), size.width, size.height);
            ASSERT_TRUE(shown) << SDL_GetError();
            const std::vector<bool> inked = InkedColumns(shown.get(), static_cast<int>(box.top * scale) - 2,
                                                         static_cast<int>(box.bottom * scale) + 2, backdrop);
            for (size_t first = 0; first < text.size();) {
                const size_t end = std::min(text.find(' ', first), text.size());
                const size_t letters = end - first;
                if (letters >= 2) {
                    const std::vector<int> gaps = GapsBetweenLetters(inked, quads, first, end, scale);
                    std::ostringstream seen;
                    for (int g : gaps) seen << g << ' ';
                    const auto [narrow, wide] = std::minmax_element(gaps.begin(), gaps.end());
                    EXPECT_GE(*narrow, 0) << "'" << text.substr(first, letters) << "' at " << size.width << "x"
                                          << size.height << ": letters run together; gaps " << seen.str();
                    EXPECT_LE(*wide, *narrow + spread) << "'" << text.substr(first, letters) << "' at " << size.width
                                                  << "x" << size.height << ": gaps " << seen.str();
                    ++words_measured;
                }
                first = end + 1;
            }
        }
    }
    EXPECT_GT(words_measured, 40);
}

// The system pointer hides over the window, where the sprite is the pointer, and shows the cursor's
// standard shape outside it; a hidden pointer is hidden everywhere.
TEST(TextPixels, TheSystemPointerFollowsTheCursorRule)
{
    StartCore();
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(ZF_GAME_DATA_DIR);
    CCursor cursor("Settings\\Mouse.xml");
    std::filesystem::current_path(cwd);
    const struct { bool visible, inside; int shown; } cases[] = {
        {true, true, SDL_DISABLE},
        {true, false, SDL_ENABLE},
        {false, false, SDL_DISABLE},
        {false, true, SDL_DISABLE},
        {true, true, SDL_DISABLE},
    };
    for (const auto& c : cases) {
        cursor.ShowSystemCursor(c.visible);
        cursor.SetInside(c.inside);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.shown) << c.visible << c.inside;
        EXPECT_EQ(cursor.IsDrawn(), c.visible && c.inside) << c.visible << c.inside;
    }
}
