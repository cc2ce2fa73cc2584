// Sprites, renderers and render keepers against a recording engine: batches, exact vertices,
// rotation and pivot, colours, shadows, visibility, buffers and missing textures.
#include "engine/base/engine_layout.h"
#include "engine/render/engine_render.h"
#include "support/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace rendertest;

namespace {

constexpr const char* kSquare = "Textures\\Square.png"; // 8 x 8

// Expected screen position and texture coordinate of one quad corner.
struct Corner {
    float x, y, u, v;
};

// Checks the four consecutive vertices from q against c in order: positions within 1e-4 and
// texture coordinates within 1e-6, with what naming the quad in failure messages.
void ExpectQuad(const VERTEX_2DPNT1* q, const Corner (&c)[4], const char* what)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].x, c[i].x, 1e-4f) << what << " corner " << i;
        EXPECT_NEAR(q[i].y, c[i].y, 1e-4f) << what << " corner " << i;
        EXPECT_NEAR(q[i].u, c[i].u, 1e-6f) << what << " corner " << i;
        EXPECT_NEAR(q[i].v, c[i].v, 1e-6f) << what << " corner " << i;
    }
}

class Sprites : public ::testing::Test {
protected:
    Sprites() : _dir(kFixtureDir) {}
    ScopedChdir _dir;
    DeviceRecordingEngine engine;
};

// Two sprites on kAtlas share one keeper renderer and one sprite uses kSquare, so the keeper holds
// two renderers and issues two draws, with the atlas batch first.
TEST_F(Sprites, OneDrawPerTextureWithExactVertices)
{
    CRenderKeeper keeper;
    CSprite a(10, 20, Desc(kAtlas, 16, 16, 16, 0, 32, 16, 0x80FF0000), keeper);
    CSprite b(100, 50, Desc(kAtlas, 32, 8, 0, 16, 64, 32), keeper);
    CSprite c(0, 0, Desc(kSquare, 8, 8, 0, 0, 8, 8), keeper);
    EXPECT_EQ(keeper.GetCount(), 2u);
    EXPECT_EQ(keeper.GetUseCount(kAtlas, false), 2);
    EXPECT_EQ(a.GetRenderer(), b.GetRenderer());
    EXPECT_FALSE(a.OwnsRenderer());

    keeper.Draw();
    ASSERT_EQ(engine.draws.size(), 2u);
    const auto& atlas_draw = engine.draws[0];
    EXPECT_EQ(atlas_draw.quads, 2u);
    // Each recorded vertex takes 24 bytes.
    EXPECT_EQ(atlas_draw.stride, 24u);
    EXPECT_EQ(atlas_draw.texture, GetD3DTexture(*a.GetRenderer()->GetTexture()));
    ASSERT_NE(atlas_draw.texture, nullptr);
    EXPECT_NE(engine.draws[1].texture, atlas_draw.texture);
    EXPECT_EQ(engine.draws[1].quads, 1u);

    // Corners top-left, top-right, bottom-left, bottom-right, half a pixel up and left;
    // texture coordinates are the texture rectangle over the texture's size.
    ExpectQuad(&atlas_draw.vertices[0], {{9.5f, 19.5f, 0.25f, 0.0f}, {25.5f, 19.5f, 0.5f, 0.0f},
                                         {9.5f, 35.5f, 0.25f, 0.5f}, {25.5f, 35.5f, 0.5f, 0.5f}}, "a");
    // The atlas is 64 x 32, so b's texture rect (0, 16, 64, 32) maps to u 0..1 and v 0.5..1, and
    // its 32 x 8 rect at (100, 50) spans 99.5..131.5 by 49.5..57.5.
    ExpectQuad(&atlas_draw.vertices[4], {{99.5f, 49.5f, 0.0f, 0.5f}, {131.5f, 49.5f, 1.0f, 0.5f},
                                         {99.5f, 57.5f, 0.0f, 1.0f}, {131.5f, 57.5f, 1.0f, 1.0f}}, "b");
    // a carries its Desc tint on all four corners, while b, which has no tint, is white; every z
    // is 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(atlas_draw.vertices[i].color, 0x80FF0000u);
        EXPECT_EQ(atlas_draw.vertices[4 + i].color, 0xFFFFFFFFu);
        EXPECT_EQ(atlas_draw.vertices[i].z, 0.0f);
    }

    // An unchanged batch is drawn again from the same buffer without a rebuild.
    const CVertexBuffer* buffer = a.GetRenderer()->GetVertexBuffer();
    engine.ClearRecords();
    keeper.Draw();
    ASSERT_EQ(engine.draws.size(), 2u);
    EXPECT_EQ(a.GetRenderer()->GetVertexBuffer(), buffer);
    EXPECT_EQ(engine.draws[0].vertices[0].x, 9.5f);
}

// Each corner is turned about centre + pivot. At 90 degrees, the top-left offset (-5, -10) from
// the centre becomes (10, -5), giving (115, 105), minus the half pixel (114.5, 104.5).
TEST_F(Sprites, RotationAndPivot)
{
    struct Case {
        const char* what;
        float angle, pivot_x, pivot_y;
        Corner corners[4];
    } cases[] = {
        // A 10 x 20 sprite at (100, 100): centre (105, 110).
        {"no turn", 0, 0, 0, {{99.5f, 99.5f, 0, 0}, {109.5f, 99.5f, 0, 0}, {99.5f, 119.5f, 0, 0}, {109.5f, 119.5f, 0, 0}}},
        // 90 degrees about the centre: (x, y) -> (-y, x).
        {"90 degrees", 90, 0, 0, {{114.5f, 104.5f, 0, 0}, {114.5f, 114.5f, 0, 0}, {94.5f, 104.5f, 0, 0}, {94.5f, 114.5f, 0, 0}}},
        {"180 degrees", 180, 0, 0, {{109.5f, 119.5f, 0, 0}, {99.5f, 119.5f, 0, 0}, {109.5f, 99.5f, 0, 0}, {99.5f, 99.5f, 0, 0}}},
        // The turning point 5 pixels right of the centre, at (110, 110).
        {"90 degrees about a pivot", 90, 5, 0, {{119.5f, 99.5f, 0, 0}, {119.5f, 109.5f, 0, 0}, {99.5f, 99.5f, 0, 0}, {99.5f, 109.5f, 0, 0}}},
        {"pivot without a turn", 0, 5, 3, {{99.5f, 99.5f, 0, 0}, {109.5f, 99.5f, 0, 0}, {99.5f, 119.5f, 0, 0}, {109.5f, 119.5f, 0, 0}}},
    };
    // A fresh sprite for each case keeps pivot and angle from carrying over; pivot is set before
    // position and angle.
    for (const auto& c : cases) {
        // The texture rect is empty, and the cases compare only x and y.
        CSprite s(FRect{0, 0, 10, 20}, FRect{0, 0, 0, 0});
        s.SetTexture(kSquare);
        s.SetPivot(c.pivot_x, c.pivot_y);
        s.SetPosition(100, 100);
        s.SetAngle(c.angle);
        engine.ClearRecords();
        s.Draw();
        ASSERT_EQ(engine.draws.size(), 1u) << c.what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(engine.draws[0].vertices[i].x, c.corners[i].x, 1e-3f) << c.what << " corner " << i;
            EXPECT_NEAR(engine.draws[0].vertices[i].y, c.corners[i].y, 1e-3f) << c.what << " corner " << i;
        }
    }
}

// SetAlpha clamps 300 to 255 and replaces only the top byte of the colour: 0x11223344 reads back
// as 0xFF223344.
TEST_F(Sprites, ColoursAlphaClampAndFlips)
{
    CSprite s(FRect{0, 0, 16, 16}, FRect{0, 0, 16, 16});
    s.SetTexture(kAtlas);
    s.SetColor(0x11223344);
    s.SetAlpha(300);
    EXPECT_EQ(s.GetAlpha(0), 255u);
    EXPECT_EQ(s.GetColor(3), 0xFF223344u);
    s.SetRGB(0xAA556677);  // the alpha bits of the argument are ignored
    EXPECT_EQ(s.GetColor(0), 0xFF556677u);
    s.SetAlpha(64);
    EXPECT_EQ(s.GetColor(2), 0x40556677u);
    {
        LogWatch log;
        // Asking for a fifth corner returns 0 and logs a verify failure; the message may arrive
        // with the less-than sign escaped, so both spellings are accepted.
        EXPECT_EQ(s.GetAlpha(4), 0u);
        EXPECT_TRUE(log.Has("Verify {n_vertex &lt; 4} failed") || log.Has("Verify {n_vertex < 4} failed"));
    }

    // A 16 x 16 texture rect on the 64 x 32 atlas covers u 0..0.25 and v 0..0.5; the horizontal
    // flip swaps u between the left and right corners.
    s.SetFlip(true, false);
    s.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    const auto& v = engine.draws[0].vertices;
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[1].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].v, 0.5f);
    EXPECT_EQ(v[0].color, 0x40556677u);
    // SetFlip(false, true) replaces the earlier flip instead of adding to it: u is back in order
    // and v is swapped top for bottom.
    s.SetFlip(false, true);
    engine.ClearRecords();
    s.Draw();
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[2].v, 0.0f);
}

// Resize keeps the centre. (10, 10, 30, 20) plus (10, 4) becomes 30 x 14 about (20, 15), which is
// (5, 8, 35, 22); a change that would make a side negative, or any change to a zero-width rect,
// leaves the rect as it was.
TEST_F(Sprites, ResizeAndSetSize)
{
    struct Case {
        const char* what;
        FRect start;
        float dw, dh;
        FRect expected;
    } cases[] = {
        {"grow about the centre", {10, 10, 30, 20}, 10, 4, {5, 8, 35, 22}},
        {"shrink", {10, 10, 30, 20}, -20, -10, {20, 15, 20, 15}},
        {"width would go negative", {10, 10, 30, 20}, -21, 0, {10, 10, 30, 20}},
        {"height would go negative", {10, 10, 30, 20}, 0, -11, {10, 10, 30, 20}},
        {"width 0 never changes", {10, 10, 10, 20}, 5, 5, {10, 10, 10, 20}},
    };
    for (const auto& c : cases) {
        CSprite s(c.start, FRect{0, 0, 1, 1});
        s.Resize(c.dw, c.dh);
        EXPECT_FLOAT_EQ(s.GetRect().left, c.expected.left) << c.what;
        EXPECT_FLOAT_EQ(s.GetRect().top, c.expected.top) << c.what;
        EXPECT_FLOAT_EQ(s.GetRect().right, c.expected.right) << c.what;
        EXPECT_FLOAT_EQ(s.GetRect().bottom, c.expected.bottom) << c.what;
    }
    CSprite s(FRect{0, 0, 20, 10}, FRect{0, 0, 1, 1});
    s.SetTexture(kSquare);
    // SetSize also keeps the centre (10, 5): 40 x 30 gives (-10, -10, 30, 20), and the
    // bottom-right vertex lands at (29.5, 19.5).
    s.SetSize(40, 30);
    EXPECT_FLOAT_EQ(s.GetRect().left, -10.0f);
    EXPECT_FLOAT_EQ(s.GetRect().bottom, 20.0f);
    s.Draw();
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[3].x, 29.5f);
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[3].y, 19.5f);
}

// Init with true gives the sprite its own renderer and a shadow. The shadow is the first quad of
// the same draw, 7 pixels right and down, with a fixed colour and the sprite's texture
// coordinates.
TEST_F(Sprites, ShadowIsDrawnFirstAndFollowsItsSprite)
{
    CSprite s;
    s.Init(50, 60, Desc(kAtlas, 16, 16, 0, 0, 16, 16, 0xFFC0C0C0), true);
    ASSERT_NE(s.GetShadow(), nullptr);
    EXPECT_TRUE(s.OwnsRenderer());
    s.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    ASSERT_EQ(engine.draws[0].quads, 2u);
    const auto& v = engine.draws[0].vertices;
    EXPECT_FLOAT_EQ(v[0].x, 56.5f);  // shadow: 7 pixels right and down
    EXPECT_FLOAT_EQ(v[0].y, 66.5f);
    EXPECT_EQ(v[0].color, 0x64202020u);
    EXPECT_FLOAT_EQ(v[4].x, 49.5f);
    EXPECT_EQ(v[4].color, 0xFFC0C0C0u);
    EXPECT_FLOAT_EQ(v[0].u, v[4].u);

    // Position, angle, pivot and size changes reach the shadow; colours do not.
    s.SetPosition(10, 10);
    s.SetAngle(90);
    s.SetSize(32, 16);
    s.SetColor(0xFF00FF00);
    engine.ClearRecords();
    s.Draw();
    const auto& w = engine.draws[0].vertices;
    // The 7-pixel offset is added on screen after rotation, so it holds corner for corner even at
    // 90 degrees.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(w[i].x, w[4 + i].x + 7, 1e-3f) << i;
        EXPECT_NEAR(w[i].y, w[4 + i].y + 7, 1e-3f) << i;
    }
    EXPECT_EQ(w[0].color, 0x64202020u);
    EXPECT_EQ(w[4].color, 0xFF00FF00u);

    // Hiding the sprite hides its shadow.
    s.SetVisible(false);
    engine.ClearRecords();
    s.Draw();
    EXPECT_TRUE(engine.draws.empty());

    // New rects and frames reach the shadow too.
    s.SetVisible(true);
    s.SetRects(FRect{0, 0, 10, 20}, FRect{16, 0, 32, 16});
    engine.ClearRecords();
    s.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    const auto& r = engine.draws[0].vertices;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r[i].x, r[4 + i].x + 7, 1e-3f) << i;
        EXPECT_NEAR(r[i].y, r[4 + i].y + 7, 1e-3f) << i;
        EXPECT_FLOAT_EQ(r[i].u, r[4 + i].u) << i;
    }
    // The new texture rect starts at 16 / 64 = 0.25, and the shadow takes it too.
    EXPECT_FLOAT_EQ(r[4].u, 0.25f);
    EXPECT_EQ(r[0].color, 0x64202020u);
}

// Three sprites share the kSquare renderer, whose capacity is counted in quads.
TEST_F(Sprites, HiddenMembersDrawNothingAndTheBufferNeverShrinks)
{
    CRenderKeeper keeper;
    std::vector<std::unique_ptr<CSprite>> sprites;
    for (int i = 0; i < 3; ++i)
        sprites.push_back(std::make_unique<CSprite>(float(i * 20), 0.0f, Desc(kSquare, 8, 8, 0, 0, 8, 8), keeper));
    keeper.Draw();
    const CRendererPtr renderer = sprites[0]->GetRenderer();
    EXPECT_EQ(renderer->GetCapacity(), 3u);

    // Hiding every member empties the batch and skips the draw, but the capacity is kept.
    for (auto& s : sprites) s->SetVisible(false);
    engine.ClearRecords();
    keeper.Draw();
    EXPECT_TRUE(engine.draws.empty());
    EXPECT_EQ(renderer->GetQuadCount(), 0u);
    EXPECT_EQ(renderer->GetCapacity(), 3u);

    sprites[1]->SetVisible(true);
    keeper.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    EXPECT_EQ(engine.draws[0].quads, 1u);
    // Only the middle sprite, at x = 20, is drawn.
    EXPECT_FLOAT_EQ(engine.draws[0].vertices[0].x, 19.5f);

    sprites.push_back(std::make_unique<CSprite>(0.0f, 0.0f, Desc(kSquare, 8, 8, 0, 0, 8, 8), keeper));
    keeper.Draw();
    EXPECT_EQ(renderer->GetCapacity(), 4u);  // grown to exactly what is needed
    // Destroying three sprites removes them from the renderer's list, while the capacity of 4
    // stays.
    sprites.resize(1);
    keeper.Draw();
    EXPECT_EQ(renderer->GetCapacity(), 4u);
    EXPECT_EQ(renderer->GetSprites().size(), 1u);
}

// Texture names are matched without regard to case. Each request counts as a use, so the plain
// atlas, asked for three times, has 3 uses and the gray one has 2; the grayed square sprite adds a
// third renderer.
TEST_F(Sprites, GrayedKeeperGivesASecondRenderer)
{
    CRenderKeeper keeper;
    CRendererPtr plain = keeper.GetRenderer(kAtlas);
    EXPECT_FALSE(keeper.IsGrayed());
    EXPECT_EQ(keeper.GetRenderer("textures\\atlas.PNG"), plain);

    CRendererPtr gray = keeper.GetRenderer(kAtlas, true);
    EXPECT_TRUE(keeper.IsGrayed());
    EXPECT_NE(gray, plain);
    EXPECT_TRUE(gray->GetTexture()->IsGrayed());
    EXPECT_EQ(keeper.GetRenderer(kAtlas, true), gray);
    // A grayed keeper looks up plain requests among the plain entries only.
    EXPECT_EQ(keeper.GetRenderer(kAtlas), plain);
    EXPECT_EQ(keeper.GetUseCount(kAtlas, false), 3);
    EXPECT_EQ(keeper.GetUseCount(kAtlas, true), 2);

    GraphicsDesc d = Desc(kSquare, 8, 8, 0, 0, 8, 8);
    d.grayed = true;
    CSprite s(0, 0, d, keeper);
    EXPECT_TRUE(s.GetRenderer()->GetTexture()->IsGrayed());
    EXPECT_EQ(keeper.GetCount(), 3u);

    // Own renderers switch to the gray copy on request.
    CSprite own(FRect{0, 0, 8, 8}, FRect{0, 0, 8, 8});
    own.SetTexture(kSquare);
    own.MakeGray();
    EXPECT_TRUE(own.GetRenderer()->GetTexture()->IsGrayed());
}

// A keeper kept from one level to the next gives its renderers again without asking the cache:
// the pictures of the level being set up are collected all the same, so that they are prepared
// before its first frame (plain and grayed, asked as a name or as a sprite's graphics).
TEST_F(Sprites, ARendererGivenAgainIsCollectedWithTheLevelBeingSetUp)
{
    // Both renderers exist before the collector; asking for them again while it lives, by name or
    // through a sprite's Desc, still adds their textures to next_level.
    CRenderKeeper keeper;
    keeper.GetRenderer(kAtlas);
    keeper.GetRenderer(kSquare, true);
    CTextureCacher::PictureSet next_level;
    {
        // Only requests made during this scope are collected.
        const CPictureCollector collect(next_level);
        keeper.GetRenderer("textures\\atlas.PNG");
        CSprite sprite(0, 0, Desc(kSquare, 8, 8, 0, 0, 8, 8), keeper);
        keeper.GetRenderer(kSquare, true);
    }
    std::set<std::string> collected;
    // The set holds weak pointers, so lock() skips any texture that has gone.
    for (const auto& weak : next_level)
        if (const CTexturePtr texture = weak.lock()) collected.insert(texture->GetName());
    EXPECT_EQ(collected,
              (std::set<std::string>{"TEXTURES\\ATLAS.PNG", "TEXTURES\\SQUARE.PNG", "TEXTURES\\SQUARE.PNG(gray)"}));
}

// Neither the keeper sprites nor the own-renderer Init throws on a missing file. The texture is
// cached empty, so the open failure is logged once for all three sprites and nothing is drawn.
TEST_F(Sprites, MissingTextureIsLoggedAndDrawsNothing)
{
    LogWatch log;
    CRenderKeeper keeper;
    CSprite plain(0, 0, Desc("Textures\\Missing.png", 8, 8, 0, 0, 8, 8), keeper);
    GraphicsDesc gray = Desc("Textures\\Missing.png", 8, 8, 0, 0, 8, 8);
    gray.grayed = true;
    std::unique_ptr<CSprite> grayed;
    EXPECT_NO_THROW(grayed = std::make_unique<CSprite>(0.0f, 0.0f, gray, keeper));
    CSprite own;
    EXPECT_NO_THROW(own.Init(0, 0, gray, true));

    keeper.Draw();
    own.Draw();
    EXPECT_TRUE(engine.draws.empty());
    EXPECT_TRUE(log.Has("Error: texture TEXTURES\\MISSING.PNG not found."));
    EXPECT_TRUE(log.Has("Error: texture TEXTURES\\MISSING.PNG width less then 1 (CRenderer::Init)"));
    EXPECT_TRUE(log.Has("Error: can't create grayed texture Textures\\Missing.png."));
    EXPECT_EQ(log.Count("Error: failed to open texture file"), 1u);
}

// The frames are 16 pixels wide on the 64-wide atlas, so u = frame index / 4; vertex 4 is the
// sprite's quad after its shadow. The trace shows frame 0 for one draw, frames 1 and 2 for two
// draws each, and frame 3 held once the pass ends.
TEST_F(Sprites, AnimationStepsThroughTheRenderer)
{
    // Four 16 x 16 frames, two drawn frames each, one pass.
    const std::string file = kFixtureDir + "/Anims/Strip.xml";
    GraphicsDesc d = Desc(kAtlas, 16, 16, 0, 0, 0, 0);
    d.animation = file;
    CSprite s;
    s.Init(0, 0, d, true);
    ASSERT_EQ(s.GetAnimation().GetFrameCount(), 4u);
    EXPECT_TRUE(s.PlayAnimation(1));

    std::vector<float> us;
    for (int frame = 0; frame < 10; ++frame) {
        engine.ClearRecords();
        s.Draw();
        ASSERT_EQ(engine.draws.size(), 1u);
        us.push_back(engine.draws[0].vertices[4].u);
        EXPECT_EQ(engine.draws[0].vertices[0].u, engine.draws[0].vertices[4].u);  // the shadow too
    }
    const std::vector<float> expected = {0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f};
    EXPECT_EQ(us, expected);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_FALSE(s.PlayAnimation(0));

    // FinishAnimation lets an endless animation end on its last frame.
    s.PlayAnimation(1);
    // With no loop limit, the animation ends only after FinishAnimation, stopping on the last
    // frame, index 3.
    s.GetAnimation().SetLoopsLimit(0);
    for (int i = 0; i < 3; ++i) s.Draw();
    s.FinishAnimation();
    for (int i = 0; i < 20; ++i) s.Draw();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.GetAnimation().GetCurrentIndex(), 3u);
}

// Draw repeated within one keeper frame does not advance the animation, so two BeginFrame calls
// with six draws leave it on index 1.
TEST_F(Sprites, KeeperBeginFrameStepsAnimationsOncePerFrame)
{
    const std::string file = kFixtureDir + "/Anims/Strip.xml";
    GraphicsDesc d = Desc(kAtlas, 16, 16, 0, 0, 0, 0);
    d.animation = file;
    CRenderKeeper keeper;
    CSprite s(0, 0, d, keeper);
    s.PlayAnimation(1);
    keeper.BeginFrame();
    for (int i = 0; i < 5; ++i) keeper.Draw();  // one frame drawn five times
    keeper.BeginFrame();
    keeper.Draw();
    EXPECT_EQ(s.GetAnimation().GetCurrentIndex(), 1u);
}

// Copying a sprite with its own renderer makes a new renderer on the same texture and a new
// shadow, and the copy keeps the original's colour.
TEST_F(Sprites, CopiesKeepOrShareTheRenderer)
{
    CSprite own;
    own.Init(5, 5, Desc(kAtlas, 16, 16, 0, 0, 16, 16, 0xFF808080), true);
    CSprite copy(own);
    EXPECT_TRUE(copy.OwnsRenderer());
    EXPECT_NE(copy.GetRenderer(), own.GetRenderer());
    EXPECT_EQ(copy.GetRenderer()->GetTexture(), own.GetRenderer()->GetTexture());
    ASSERT_NE(copy.GetShadow(), nullptr);
    EXPECT_NE(copy.GetShadow(), own.GetShadow());
    copy.Draw();
    ASSERT_EQ(engine.draws.size(), 1u);
    EXPECT_EQ(engine.draws[0].quads, 2u);
    EXPECT_EQ(engine.draws[0].vertices[4].color, 0xFF808080u);

    CRenderKeeper keeper;
    CSprite shared(0, 0, Desc(kAtlas, 16, 16, 0, 0, 16, 16), keeper);
    // A sprite made from a pointer with true shares the keeper's renderer without owning it;
    // false, or a null source, leaves it without a renderer.
    CSprite shared_copy(&shared, true);
    EXPECT_EQ(shared_copy.GetRenderer(), shared.GetRenderer());
    EXPECT_FALSE(shared_copy.OwnsRenderer());
    CSprite bare(&shared, false);
    EXPECT_FALSE(bare.GetRenderer());
    CSprite from_null(nullptr, true);
    EXPECT_FALSE(from_null.GetRenderer());
}

} // namespace
