// Work counted in frames keeps its real-time length while the picture stands still: the move hint's
// timer and a sample's fade, stepped by a scene on the real engine core and compositor (software
// renderer) whose picture never changes, paced by a settable clock.
#include "field_play_util.h"

#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_scene_internal.h"

#include <SDL.h>

#include <functional>

using namespace fieldtest;

namespace {

constexpr uint32_t kStart = 1000;

// A scene whose frames draw one unchanging picture and step the work the test gives it.
class StillScene : public AScene {
public:
    explicit StillScene(std::function<void()> step) : AScene("Still"), _step(std::move(step)) {}
    void Frame() override
    {
        CEngineCore& core = CEngineCore::Instance();
        core.Clear(0xFF203040u);
        _step();
    }
    bool Init() override { return true; }

private:
    std::function<void()> _step;
};

class StillScreenWork : public PlayFixture {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        CEngineCore& core = CEngineCore::Instance();
        if (!core.GetDevice()) {
            ASSERT_TRUE(core.Init("ZerafineTest", "Zerafine still screen", true));
        }
        _previous_core = g_EngineCore;
        g_EngineCore = &core;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        _old_wait = SetSceneWaitFunction([this](SDL_Event& e, uint32_t ms) {
            clock.Advance(ms);
            return SDL_PollEvent(&e) != 0;
        });
    }
    void TearDown() override
    {
        SetSceneWaitFunction(_old_wait);
        g_EngineCore = _previous_core;
    }

    zftest::FakeClock clock {kStart};

private:
    SceneWaitFunction _old_wait;
    IEngineCore* _previous_core = nullptr;
};

TEST_F(StillScreenWork, TheMoveHintsDelayAndASampleFadeTakeTheirTimeOnAStillScreen)
{
    Load({"1 1 2 3", "3 2 1 2"});
    FieldMouse idle;
    for (int i = 0; i < 5; ++i) field.Update();   // the field comes to rest
    field.ArmFirstHint(MoveHintTimer::kRearmUpdates);
    CSoundChannel channel;
    channel.SetSample("fade");
    sounds.channel_states[sounds.next_handle] = 1;   // the sample plays on
    channel.SetState(CSoundChannel::chsFadeUp);

    uint32_t hint_due = 0, fade_done = 0;
    const uint32_t start = clock.Now();
    StillScene scene([&] {
        field.HandleInput(idle);
        field.Update();
        channel.Update();
        if (!hint_due && field.GetFirstHintTimer().delay.Done()) hint_due = clock.Now();
        if (!fade_done && channel.GetState() == CSoundChannel::chsIdle) fade_done = clock.Now();
        if (clock.Now() > start + 8000 || (hint_due && fade_done)) scene.SetResult(srNextScene);
    });
    ASSERT_EQ(scene.Run(), srNextScene);

    // 200 updates and 100 volume steps, one a frame period each, as on a moving screen.
    const uint32_t period = g_FramePeriod;
    ASSERT_NE(hint_due, 0u) << "the hint never came";
    EXPECT_NEAR(double(hint_due - start), double(MoveHintTimer::kRearmUpdates * period), 2.0 * period);
    ASSERT_NE(fade_done, 0u) << "the fade never ended";
    EXPECT_EQ(channel.GetVolume(), 100);
    EXPECT_NEAR(double(fade_done - start), 100.0 * period, 2.0 * period);
}

} // namespace
