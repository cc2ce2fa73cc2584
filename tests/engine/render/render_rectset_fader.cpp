// Static rect sets in a shared batch, and the screen fader.
#include "engine/render/cross_fader.h"
#include "engine/base/engine_layout.h"
#include "engine/render/engine_rectset.h"
#include "support/render_test_util.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {


class RectSets : public ::testing::Test {
protected:
    // The directory member is declared before the engine, so the working directory is the fixture
    // folder before the recording engine is built and while every test body runs.
    RectSets() : _dir(kFixtureDir) {}
    ScopedChdir _dir;
    DeviceRecordingEngine engine;
};

// Bounds are the union of all added screen rects, and each local rect is measured from the centre
// of the current bounds, so adding a rect that widens the bounds recomputes every local rect.
TEST_F(RectSets, BoundsLocalRectsAndVertices)
{
    CStaticRectSet set;
    set.SetTexture(kAtlas);
    set.Move(5, 5);  // empty: nothing moves
    EXPECT_FLOAT_EQ(set.GetBounds().left, 0.0f);

    // The first rect alone sets the bounds to (10, 10, 20, 20).
    set.AddRect(FRect{10, 10, 20, 20}, FRect{0, 0, 16, 16});
    EXPECT_FLOAT_EQ(set.GetBounds().left, 10.0f);
    EXPECT_FLOAT_EQ(set.GetBounds().bottom, 20.0f);
    set.AddRect(FRect{12, 12, 18, 18}, FRect{16, 0, 32, 16});  // inside: bounds unchanged
    // The bounds' centre is (15, 15), so the locals start at 10 - 15 = -5 and 12 - 15 = -3.
    EXPECT_FLOAT_EQ(set.GetRects()[0].local.left, -5.0f);
    EXPECT_FLOAT_EQ(set.GetRects()[1].local.left, -3.0f);
    set.AddRect(FRect{0, 10, 10, 30}, FRect{0, 16, 64, 32});  // grows the bounds to (0, 10, 20, 30)
    EXPECT_FLOAT_EQ(set.GetBounds().left, 0.0f);
    EXPECT_FLOAT_EQ(set.GetBounds().bottom, 30.0f);
    // The new centre is (10, 20): rect 0 now has left 10 - 10 = 0 and top 10 - 20 = -10.
    EXPECT_FLOAT_EQ(set.GetRects()[0].local.left, 0.0f);   // every local rect recomputed
    EXPECT_FLOAT_EQ(set.GetRects()[0].local.top, -10.0f);
    EXPECT_EQ(set.GetQuadCount(), 3u);

    // All three rects go out as one draw of four vertices each, so rect i owns vertices 4i to 4i +
    // 3.
    set.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    ASSERT_EQ(engine.draws[0].quads, 3u);
    const auto& v = engine.draws[0].vertices;
    // Vertices land on the screen rects, half a pixel up and left.
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[0].y, 9.5f);
    EXPECT_FLOAT_EQ(v[3].x, 19.5f);
    // The atlas is 64 x 32: the second rect's top-right u is 32 / 64 = 0.5, and the third rect's
    // bottom v is 32 / 32 = 1.
    EXPECT_FLOAT_EQ(v[5].u, 0.5f);
    EXPECT_FLOAT_EQ(v[11].v, 1.0f);
    EXPECT_FLOAT_EQ(v[8].x, -0.5f);
    EXPECT_FLOAT_EQ(v[11].y, 29.5f);

    // SetPosition places the bounds' top-left corner: (0, 10) becomes (100, 200), so every vertex
    // shifts by (100, 190), for example 29.5 + 190 = 219.5.
    set.SetPosition(100, 200);  // every quad moves by (100, 190)
    engine.ClearRecords();
    set.Draw();
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[0].x, 109.5f);
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[0].y, 199.5f);
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[11].y, 219.5f);
}

// A rect set given a keeper's renderer joins that texture's batch after the sprite, so the sprite
// has vertices 0 to 3 and the two rects have 4 to 11.
TEST_F(RectSets, ColourVisibilityAndSharedBatches)
{
    CRenderKeeper keeper;
    GraphicsDesc d;
    d.texture = kAtlas;
    d.width = d.height = 16;
    CSprite sprite(50, 50, d, keeper);
    CStaticRectSet set;
    set.SetRenderer(keeper.GetRenderer(kAtlas));
    set.AddRect(FRect{0, 0, 4, 4}, FRect{0, 0, 4, 4});
    set.AddRect(FRect{4, 0, 8, 4}, FRect{0, 0, 4, 4});

    keeper.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    EXPECT_EQ(engine.draws[0].quads, 3u);  // the sprite and both rects in one draw

    const CRendererPtr renderer = sprite.GetRenderer();
    set.SetColor(0xFFFFFFFF);  // the current colour: nothing to refill
    EXPECT_EQ(renderer->GetDirty(), 0u);
    // A new colour marks the shared renderer dirty, and the next keeper.Draw refills only the
    // set's eight vertices with it.
    set.SetColor(0x80112233);
    EXPECT_NE(renderer->GetDirty(), 0u);
    engine.ClearRecords();
    keeper.Draw();
    for (int i = 4; i < 12; ++i) EXPECT_EQ(engine.draws[0].vertices[i].color, 0x80112233u);

    // A hidden set gives no vertices, and the shared batch drops its quads while still drawing the
    // sprite.
    set.SetVisible(false);
    EXPECT_EQ(set.GetVertices(), nullptr);
    engine.ClearRecords();
    keeper.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    EXPECT_EQ(engine.draws[0].quads, 1u);  // only the sprite

    set.SetVisible(true);
    // Clear empties the set, so after one new rect the batch holds the sprite plus one quad.
    set.Clear();
    set.AddRect(FRect{0, 0, 1, 1}, FRect{0, 0, 1, 1});
    engine.ClearRecords();
    keeper.Draw();
    EXPECT_EQ(engine.draws[0].quads, 2u);
}

// Uses a RecordingEngine, whose screen is 800 x 600 judging by the full-screen vertices below.
class Fader : public ::testing::Test {
protected:
    Fader() : _dir(kFixtureDir) {}
    ScopedChdir _dir;
    RecordingEngine engine;
};

// Init(4) makes the step 4 alpha units per Draw; each Draw renders at the current alpha and then
// steps it, so 255 reaches 0 after 64 draws, the last step clamped.
TEST_F(Fader, FadeInFromBlackEndsHidden)
{
    CCrossFader fader;
    fader.Init(4);
    ASSERT_TRUE(fader.GetSprite());
    EXPECT_FALSE(fader.IsRunning());
    fader.Draw();
    EXPECT_TRUE(engine.draws.empty());  // hidden until a fade starts

    fader.StartFadeIn(255, 0);
    EXPECT_TRUE(fader.IsRunning());
    fader.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    const auto& first = engine.draws[0];
    EXPECT_EQ(first.vertices[0].color, 0xFF010101u);  // drawn at 255 on the first frame
    EXPECT_FLOAT_EQ(first.vertices[3].x, 799.5f);      // the whole screen
    EXPECT_FLOAT_EQ(first.vertices[3].y, 599.5f);
    // The first quad was drawn at 255, and the alpha was then stepped to 255 - 4 = 251.
    EXPECT_EQ(fader.GetSprite()->GetAlpha(), 251u);

    int frames = 1;
    while (fader.IsRunning() && frames < 1000) {
        fader.Draw();
        ++frames;
    }
    EXPECT_EQ(frames, 64);  // ceil(255 / 4)
    EXPECT_EQ(fader.GetSprite()->GetAlpha(), 0u);
    EXPECT_FALSE(fader.IsVisible());
    engine.ClearRecords();
    fader.Draw();
    EXPECT_TRUE(engine.draws.empty());
}

// A fade-out 0 to 255 takes the same 64 steps and leaves the square visible at full alpha.
TEST_F(Fader, FadeOutAndFadesFromTheCurrentAlpha)
{
    CCrossFader fader;
    fader.Init(4);
    fader.StartFadeOut(0, 255);
    int frames = 0;
    while (fader.IsRunning() && frames < 1000) {
        fader.Draw();
        ++frames;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_TRUE(fader.IsVisible());
    EXPECT_EQ(fader.GetSprite()->GetAlpha(), 255u);

    // Half-way back, then a new fade from where it stands.
    fader.FadeInTo(0);
    // Starting at 255, ten steps of 4 give 255 - 40 = 215.
    for (int i = 0; i < 10; ++i) fader.Draw();
    EXPECT_EQ(fader.GetSprite()->GetAlpha(), 215u);
    // The fade runs up from 215 in steps of 219, 223 and 227, then 231 is clipped to 230 on the
    // fourth draw, which ends the fade.
    fader.FadeOutTo(230);
    fader.Draw();
    fader.Draw();
    fader.Draw();
    fader.Draw();
    EXPECT_FALSE(fader.IsRunning());
    EXPECT_EQ(fader.GetSprite()->GetAlpha(), 230u);

    // A step larger than the range ends on the first update, at the bound.
    fader.SetStep(500);
    // 200 - 500 passes the bound of 100, so the alpha is clamped to 100 and, being non-zero, stays
    // visible.
    fader.StartFadeIn(200, 100);
    fader.Draw();
    EXPECT_FALSE(fader.IsRunning());
    EXPECT_EQ(fader.GetSprite()->GetAlpha(), 100u);
    EXPECT_TRUE(fader.IsVisible());

    // Bounds beyond the alpha range end at its edge instead of running for ever.
    fader.SetStep(4);
    // Each bound is clamped into 0..255 first (for example, -40 becomes 0 and 300 becomes 255), so
    // every case is a full 0-to-255 range taking 64 steps; visibility ends false only when the
    // final alpha is 0.
    const struct { bool out; int from, to; uint32_t end; } cases[] = {
        {true, 0, 300, 255}, {true, -40, 255, 255}, {false, 300, 0, 0}, {false, 255, -20, 0}};
    for (const auto& c : cases) {
        if (c.out) fader.StartFadeOut(c.from, c.to);
        else fader.StartFadeIn(c.from, c.to);
        frames = 0;
        while (fader.IsRunning() && frames < 1000) {
            fader.Draw();
            ++frames;
        }
        EXPECT_EQ(frames, 64) << c.from << " to " << c.to;
        EXPECT_EQ(fader.GetSprite()->GetAlpha(), c.end) << c.from << " to " << c.to;
        EXPECT_EQ(fader.IsVisible(), c.end != 0) << c.from << " to " << c.to;
    }
}

// Without Init, both fade starts throw, but Draw returns quietly.
TEST_F(Fader, StartingWithoutASquareFailsTheCheck)
{
    CCrossFader fader;
    try {
        fader.StartFadeOut(0, 255);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "verify {_shader != NULL} failed");
    }
    EXPECT_THROW(fader.FadeInTo(0), std::runtime_error);
    fader.Draw();  // nothing to draw, no failure
}

} // namespace
