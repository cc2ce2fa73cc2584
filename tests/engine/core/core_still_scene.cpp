// A scene on the real engine core and compositor (software renderer), paced by a settable clock: a
// screen whose picture stands still builds a few frames a second, and a key pressed meanwhile
// shows in the next frame period.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core_test_util.h"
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

} // namespace
