// A scene on the real engine core and compositor (software renderer), paced by a settable clock: a
// screen whose picture stands still builds a few frames a second, and a key pressed meanwhile
// shows in the next frame period; so does a system pointer moved without an event; a picture that
// changes at moments it knows (a blinking caret) rests between them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core_test_util.h"
#include "engine/core/engine_input.h"
#include "engine/core/engine_scene_internal.h"

using namespace coretest;

namespace {

class StillScene : public AScene {
public:
    explicit StillScene(zftest::FakeClock& clock) : AScene("Still"), _clock(clock) {}

    std::function<void(StillScene&)> on_frame;
    std::vector<uint32_t> starts;
    std::vector<int> keys;

    void Frame() override
    {
        starts.push_back(_clock.Now());
        CEngineCore& core = CEngineCore::Instance();
        core.Clear(0xFF203C64u);
        core.SetTexture(0, nullptr);
        VERTEX_2DPNT1 v[4];
        Quad(v, 100, 100, 200, 200, 0xFFE02020u);
        core.DrawQuads(v, 1, sizeof v[0]);
        if (on_frame) on_frame(*this);
    }
    void OnKeyDown(int vk) override { keys.push_back(vk); }
    bool Init() override { return true; }

    // Frames that began in [from, to).
    int FramesBetween(uint32_t from, uint32_t to) const
    {
        return int(std::count_if(starts.begin(), starts.end(), [&](uint32_t t) { return t >= from && t < to; }));
    }

private:
    zftest::FakeClock& _clock;
};

class StillScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Waiting advances the clock; a key comes in the middle of the wait that passes key_at.
        _old_wait = SetSceneWaitFunction([this](SDL_Event& e, uint32_t ms) {
            if (!key_sent && clock.Now() + ms > key_at) {
                clock.Set(key_at);
                PushKey(SDL_SCANCODE_A, true);
                key_sent = true;
            } else {
                clock.Advance(ms);
            }
            return SDL_PollEvent(&e) != 0;
        });
    }
    void TearDown() override
    {
        SetSceneWaitFunction(_old_wait);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static constexpr uint32_t kStart = 1000;
    zftest::FakeClock clock {kStart};
    uint32_t key_at = kStart + 4010;
    bool key_sent = false;

private:
    SceneWaitFunction _old_wait;
};

TEST_F(StillScreen, AStillPictureSlowsTheFramesAndAKeyShowsWithinAFramePeriod)
{
    StillScene scene(clock);
    scene.on_frame = [&](StillScene& s) {
        if (clock.Now() >= kStart + 5000) s.SetResult(srNextScene);
    };
    const uint32_t presents = CEngineCore::Instance().GetPresentCount();
    ASSERT_EQ(scene.Run(), srNextScene);

    // The first frame is shown; the ones after it show nothing new.
    EXPECT_LE(CEngineCore::Instance().GetPresentCount() - presents, 2u);
    // A second and more after the picture last changed, a few frames a second are built, not 60.
    const int still = scene.FramesBetween(kStart + 2000, kStart + 4000);
    EXPECT_GE(still, 4);
    EXPECT_LE(still, 20) << "a still screen is built at the full frame rate";
    // The key reached the scene and the next frame began within one frame period of it.
    ASSERT_EQ(scene.keys.size(), 1u);
    const auto next = std::find_if(scene.starts.begin(), scene.starts.end(), [&](uint32_t t) { return t >= key_at; });
    ASSERT_NE(next, scene.starts.end());
    EXPECT_LE(*next - key_at, g_FramePeriod);
    // After the key the frames come at the full rate again for a while.
    EXPECT_GE(scene.FramesBetween(key_at, key_at + 320), 15);
}

// A caret that shows in the second half of every 500 ms: drawn when shown, and the next toggle asked
// for as a frame at its moment.
TEST_F(StillScreen, APictureThatChangesAtKnownMomentsRestsBetweenThemAndShowsEachOnTime)
{
    key_at = kStart + 100000;   // no key
    StillScene scene(clock);
    std::vector<uint32_t> shown_at;   // frames that drew a toggle, at their start
    bool was_shown = false;
    scene.on_frame = [&](StillScene& s) {
        const uint32_t now = clock.Now();
        const bool shown = now % 500 > 250;
        if (shown) {
            VERTEX_2DPNT1 v[4];
            Quad(v, 300, 100, 310, 130, 0xFFFFFFFFu);
            CEngineCore::Instance().DrawQuads(v, 1, sizeof v[0]);
        }
        RequestFrameAt(now - now % 500 + (shown ? 500 : 251));
        if (shown != was_shown) shown_at.push_back(now);
        was_shown = shown;
        if (now >= kStart + 5000) s.SetResult(srNextScene);
    };
    ASSERT_EQ(scene.Run(), srNextScene);

    // Four toggles a second need a few frames, not the full rate.
    const int frames = scene.FramesBetween(kStart + 2000, kStart + 4000);
    EXPECT_LE(frames, 30) << "a blinking caret keeps the full frame rate";
    // Each toggle after the first second is drawn at its moment.
    int late = 0, toggles = 0;
    for (uint32_t t : shown_at) {
        if (t < kStart + 1000) continue;
        ++toggles;
        const uint32_t moment = t % 500 > 250 ? t - t % 500 + 251 : t - t % 500;
        if (t - moment > 1) ++late;
    }
    EXPECT_GE(toggles, 14);
    EXPECT_EQ(late, 0) << "toggles drawn after their moment";
}

// The screen the mouse points at in full screen at the game's own speed: the game moves its pointer
// by the mouse's movement and follows the system pointer, which something else may move.
class MovedPointerScreen : public IPointerScreen {
public:
    int GetScreenWidth() const override { return 800; }
    int GetScreenHeight() const override { return 600; }
    bool IsFullscreen() const override { return true; }
    void WarpPointer(int px, int py) override { x = px, y = py; }
    bool SetRelativePointer(bool) override { return true; }
    bool GetSystemPointer(int& px, int& py) override
    {
        ++asked;
        px = x, py = y;
        return true;
    }
    int x = 0, y = 0;
    int asked = 0;
};

TEST_F(StillScreen, ASystemPointerMovedWithoutAnEventIsDrawnWithinAFramePeriodAtRest)
{
    key_at = kStart + 100000;   // no key
    CMouse& mouse = CMouse::Instance();
    IPointerScreen* old_screen = mouse.GetScreen();
    const int old_speed = mouse.GetSensitivity();
    MovedPointerScreen screen;
    mouse.SetSensitivity(kSystemMouseSpeed + 5);
    mouse.SetScreen(&screen);
    mouse.SetPosition(100, 100);
    ASSERT_TRUE(mouse.IsRelative());

    // A tablet puts the system pointer elsewhere in the middle of the resting screen's sleep.
    const uint32_t move_at = kStart + 3007;
    bool moved = false;
    SetSceneWaitFunction([&](SDL_Event& e, uint32_t ms) {
        if (!moved && clock.Now() + ms > move_at) {
            clock.Set(move_at);
            screen.x = 640, screen.y = 360;
            moved = true;
        } else {
            clock.Advance(ms);
        }
        return SDL_PollEvent(&e) != 0;
    });
    StillScene scene(clock);
    uint32_t drawn_at = 0;
    int frames_asked = 0;
    scene.on_frame = [&](StillScene& s) {
        if (!drawn_at && mouse.GetX() == 640 && mouse.GetY() == 360) drawn_at = clock.Now();
        if (clock.Now() >= kStart + 2000 && clock.Now() < kStart + 3000) ++frames_asked;
        if (clock.Now() >= kStart + 4000) s.SetResult(srNextScene);
    };
    const int run = scene.Run();
    mouse.SetScreen(old_screen);
    mouse.SetSensitivity(old_speed);
    ASSERT_EQ(run, srNextScene);

    ASSERT_NE(drawn_at, 0u) << "the pointer never went where the system pointer went";
    EXPECT_LE(drawn_at - move_at, g_FramePeriod);
    // Looking for the pointer builds no frames: the screen still rests.
    EXPECT_LE(frames_asked, 10);
}

} // namespace
