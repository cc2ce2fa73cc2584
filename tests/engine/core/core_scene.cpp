// The scene base: results, pacing on a settable clock, activation and key messages.
#include <gtest/gtest.h>

#include <functional>

#include "core_test_util.h"
#include "support/test_support.h"
#include "engine/base/engine_log.h"
#include "engine/core/engine_scene_internal.h"
#include "support/recording_engine.h"

using namespace coretest;

namespace {

// Records every call the scene loop makes into it, in order, with optional hooks so each test can
// act at Enter, at a given frame or after each attempt without writing another scene class.
class TestScene : public AScene {
public:
    explicit TestScene(zftest::FakeClock& clock) : AScene("Test"), _clock(clock) {}

    std::function<void(TestScene&)> on_enter, on_frame, on_after;
    std::vector<std::string> calls;
    // Read from the settable clock at the start of each Frame, so the gaps between entries are the
    // pacing the loop chose.
    std::vector<uint32_t> frame_starts;
    // The engine's frame time as seen inside Frame, in seconds; it shows how a stall was turned
    // into an animation step.
    std::vector<float> frame_times;
    std::vector<int> keys;
    int frames = 0;
    // Counts AfterFrame calls, which go on when Frame does not run (a lost device), so a test can
    // still end the run after a number of attempts.
    int attempts = 0;

    void Enter() override { calls.push_back("Enter"); if (on_enter) on_enter(*this); }
    void Leave() override { calls.push_back("Leave"); }
    void PostFrame() override { calls.push_back("PostFrame"); }
    void OnKeyDown(int vk) override { keys.push_back(vk); }
    void AfterFrame() override { ++attempts; if (on_after) on_after(*this); }
    void Frame() override
    {
        ++frames;
        calls.push_back("Frame");
        frame_starts.push_back(_clock.Now());
        frame_times.push_back(g_EngineCore->GetFrameTime());
        if (on_frame) on_frame(*this);
    }
    bool Init() override { return true; }

    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

private:
    zftest::FakeClock& _clock;
};

// The loop turns an SDL_QUIT event into srWindowClosed, whether it arrives during Enter or during
// a frame.
void PushQuit()
{
    SDL_Event e {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

class SceneBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseHeadlessEnvironment();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        // Drops events left by an earlier test, which would otherwise reach this scene as quits,
        // keys or activations.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Waiting advances the settable clock instead of sleeping.
        _old_wait = SetSceneWaitFunction([this](SDL_Event& e, uint32_t ms) {
            ++waits;
            if (on_wait) on_wait();
            clock.Advance(ms);
            return SDL_PollEvent(&e) != 0;
        });
    }
    void TearDown() override
    {
        // Puts back the wait function that was there before, so later tests wait as they expect.
        SetSceneWaitFunction(_old_wait);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Starts at 1000 rather than 0, so a frame start of 0 is never a real time.
    zftest::FakeClock clock{1000};
    // Records what the scene did to the engine: presents, clear colours and activation switches,
    // and it can be told to fail BeginFrame or to report unchanged frames.
    RecordingEngine engine;
    int waits = 0;
    std::function<void()> on_wait;

private:
    SceneWaitFunction _old_wait;
};

} // namespace

TEST_F(SceneBase, ResultsEndTheRunAsTheirMeaningSays)
{
    struct Case {
        const char* name;
        std::function<void(TestScene&)> on_enter, on_frame;
        int result;
        int frames;
        bool left;
    } cases[] = {
        {"failure in Enter", [](TestScene& s) { s.SetResult(srFailure); }, nullptr, srFailure, 0, false},
        {"next scene", nullptr,
         [](TestScene& s) { if (s.frames == 2) { s.SetNextScene("Menu"); s.SetTransition(3); s.SetResult(srNextScene); } },
         srNextScene, 2, true},
        {"quit requested", nullptr, [](TestScene& s) { if (s.frames == 1) s.SetResult(srQuit); }, srQuit, 0, true},
        {"window closed", [](TestScene&) { PushQuit(); }, nullptr, srWindowClosed, 0, true},
        {"window closed while running", nullptr, [](TestScene& s) { if (s.frames == 3) PushQuit(); },
         srWindowClosed, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene(clock);
        scene.on_enter = c.on_enter;
        scene.on_frame = c.on_frame;
        EXPECT_EQ(scene.Run(), c.result);
        // The quit case sets its result in the first frame and does not check the frame count.
        if (c.result != srQuit) {
            EXPECT_EQ(scene.frames, c.frames);
        }
        // Leave runs exactly once for every way out except a failure set in Enter, which leaves
        // without it.
        EXPECT_EQ(scene.Count("Leave"), c.left ? 1 : 0);
        if (c.result == srNextScene) {
            EXPECT_EQ(scene.GetNextScene(), "Menu");
            EXPECT_EQ(scene.GetTransition(), 3);
        }
    }
}

TEST_F(SceneBase, FramesStartOnePeriodApartWithOnePostFrameBetween)
{
    TestScene scene(clock);
    scene.on_frame = [&](TestScene& s) {
        // The 5 ms of work fall inside the 16 ms period, so they must not push the next frame
        // start back.
        clock.Advance(5);                              // the frame's own work
        if (s.frames == 3) clock.Advance(500);         // a stall
        if (s.frames == 20) s.SetResult(srNextScene);
    };
    ASSERT_EQ(scene.Run(), srNextScene);
    ASSERT_EQ(scene.frame_starts.size(), 20u);
    for (size_t i = 1; i < scene.frame_starts.size(); ++i) {
        const uint32_t gap = scene.frame_starts[i] - scene.frame_starts[i - 1];
        if (i == 3) {
            // The gap from frame 3 to frame 4 is the stall plus the work, 500 + 5 = 505 ms, and
            // pacing starts again from there instead of hurrying to catch up.
            EXPECT_EQ(gap, 505u);
        }
        else EXPECT_EQ(gap, 16u) << "frame " << i;
    }
    // The stalled frame advances animations by one period only.
    EXPECT_FLOAT_EQ(scene.frame_times[3], 0.016f);
    // An ordinary frame after the stall also gets one period, which shows no catch-up time is
    // spread over later frames.
    EXPECT_FLOAT_EQ(scene.frame_times[5], 0.016f);
    // Enter, then Frame and PostFrame alternate (the last frame ends the run before its PostFrame).
    std::vector<std::string> expected {"Enter"};
    for (int i = 0; i < 20; ++i) {
        expected.push_back("Frame");
        if (i < 19) expected.push_back("PostFrame");
    }
    expected.push_back("Leave");
    EXPECT_EQ(scene.calls, expected);
    // With frames_change left at its default every frame is presented, so 20 frames give 20
    // presents.
    EXPECT_EQ(engine.presents, 20);
    EXPECT_EQ(engine.clears, std::vector<uint32_t>(20, 0u)) << "BeginDraw clears to black";
    EXPECT_GT(waits, 0) << "the loop waits instead of spinning";
}

// A screen on which nothing changes costs what waiting for events costs: after half a second of
// frames equal to the shown one, frames come a few times a second; an event brings the full rate
// back at once.
TEST_F(SceneBase, AScreenThatStandsStillBuildsAFewFramesASecondUntilAnEventComes)
{
    // The recording engine reports each frame as equal to the one shown, so the loop sees a screen
    // standing still.
    engine.frames_change = false;
    TestScene scene(clock);
    scene.on_frame = [&](TestScene& s) {
        if (s.frames == 40) {
            SDL_Event key {};
            key.type = SDL_KEYDOWN;
            key.key.keysym.scancode = SDL_SCANCODE_A;
            SDL_PushEvent(&key);
        }
        if (s.frames == 90) s.SetResult(srNextScene);
    };
    ASSERT_EQ(scene.Run(), srNextScene);
    ASSERT_EQ(scene.frame_starts.size(), 90u);
    const auto gap = [&](size_t i) { return scene.frame_starts[i] - scene.frame_starts[i - 1]; };
    // gap(i): from frame i to frame i + 1 (counted from 1).
    for (size_t i = 1; i < 30; ++i) EXPECT_EQ(gap(i), 16u) << "frame " << i;
    // Slow frames come 125 ms apart, eight a second, until the key pushed in frame 40 is read.
    for (size_t i = 30; i < 40; ++i) EXPECT_EQ(gap(i), 125u) << "frame " << i;
    for (size_t i = 40; i < 70; ++i) EXPECT_EQ(gap(i), 16u) << "frame " << i << ", the key came in frame 40";
    for (size_t i = 70; i < 90; ++i) EXPECT_EQ(gap(i), 125u) << "frame " << i;
    // Nothing changed on screen, so nothing was presented.
    EXPECT_EQ(engine.presents, 0);
}

TEST_F(SceneBase, FrameTimeIsElapsedSecondsOrOnePeriodAfterAStall)
{
    TestScene scene(clock);
    // {elapsed ms, period ms, expected seconds}: 200 ms still counts as elapsed time (0.2 s), 201
    // ms is a stall and becomes one period (0.016 s), a zero period falls back to 0.01 s and zero
    // elapsed gives 0.
    struct Case { uint32_t elapsed, period; float seconds; } cases[] = {
        {16, 16, 0.016f}, {200, 16, 0.2f}, {201, 16, 0.016f}, {500, 16, 0.016f}, {500, 0, 0.01f}, {0, 16, 0.0f},
    };
    for (const auto& c : cases) {
        scene.SetFrameTime(c.elapsed, c.period);
        EXPECT_FLOAT_EQ(engine.GetFrameTime(), c.seconds) << c.elapsed << " / " << c.period;
    }
}

TEST_F(SceneBase, LostDeviceDrawsNothingAndCallsNoPostFrame)
{
    // BeginFrame fails as it does on a lost device: Frame, PostFrame, clears and presents must all
    // be skipped.
    engine.begin_frame_result = false;
    TestScene scene(clock);
    scene.on_after = [](TestScene& s) { if (s.attempts == 5) s.SetResult(srNextScene); };
    EXPECT_EQ(scene.Run(), srNextScene);
    EXPECT_EQ(scene.frames, 0);
    EXPECT_EQ(scene.Count("PostFrame"), 0);
    EXPECT_TRUE(engine.clears.empty());
    EXPECT_EQ(engine.presents, 0);
}

TEST_F(SceneBase, InactiveSceneSleepsAndIgnoresKeysUntilActivated)
{
    TestScene scene(clock);
    uint32_t activated_at = 0;
    int inactive_waits = 0;
    // On the third wait while inactive the scene is activated again, and the clock time of that
    // moment is kept to check that no frame began before it.
    on_wait = [&] {
        if (!scene.IsActive() && ++inactive_waits == 3) {
            activated_at = clock.Now();
            PostActivationMessage(true);
        }
    };
    scene.on_enter = [](TestScene&) {
        PostActivationMessage(false);
        // Pushed after the inactivation message, so it is read while the scene is inactive and
        // must be dropped.
        PushKey(SDL_SCANCODE_A, true);                     // while inactive: not delivered
    };
    scene.on_frame = [](TestScene& s) {
        if (s.frames == 2) PushKey(SDL_SCANCODE_B, true);
        if (s.frames == 4) s.SetResult(srNextScene);
    };
    ASSERT_EQ(scene.Run(), srNextScene);
    EXPECT_EQ(engine.activations, (std::vector<bool>{false, true}));
    // Only B, pushed in frame 2 while active, is delivered, as its virtual key 'B'.
    EXPECT_EQ(scene.keys, (std::vector<int>{'B'}));
    ASSERT_FALSE(scene.frame_starts.empty());
    EXPECT_GE(scene.frame_starts.front(), activated_at) << "no frame while inactive";
    EXPECT_TRUE(scene.IsActive());

    const std::string log = zftest::ReadLog();
    EXPECT_NE(log.find("Switch active to false"), std::string::npos);
    EXPECT_NE(log.find("Switch active to true"), std::string::npos);
}

TEST_F(SceneBase, KeyMessagesCarryVirtualKeysAndSkipSystemKeys)
{
    TestScene scene(clock);
    scene.on_enter = [](TestScene&) {
        PushKey(SDL_SCANCODE_ESCAPE, true);
        PushKey(SDL_SCANCODE_RETURN, true);
        PushKey(SDL_SCANCODE_BACKSPACE, true);
        PushKey(SDL_SCANCODE_F1, true);
        PushKey(SDL_SCANCODE_LALT, true);
        // With Alt held, Enter is taken by the engine and not passed to the scene.
        PushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);     // Alt+Enter belongs to the engine
        PushKey(SDL_SCANCODE_F10, true);
        PushKey(SDL_SCANCODE_KP_ENTER, true);
    };
    scene.on_frame = [](TestScene& s) { s.SetResult(srNextScene); };
    scene.Run();
    // Escape, Return, Backspace and F1 give 27, 13, 8 and 112; left Alt, Alt+Enter and F10 give
    // nothing; keypad Enter gives 13 like Return.
    EXPECT_EQ(scene.keys, (std::vector<int>{27, 13, 8, 112, 13}));
}

TEST_F(SceneBase, ActiveFlagSurvivesRunsAndEachRunStartsAtZero)
{
    TestScene scene(clock);
    EXPECT_TRUE(scene.IsActive());
    // A new scene has no transition (-1) and its alias is the name given to the constructor.
    EXPECT_EQ(scene.GetTransition(), -1);
    EXPECT_EQ(scene.GetAlias(), "Test");
    scene.SetActive(false);
    scene.SetResult(srFailure);
    bool saw_zero = false;
    scene.on_enter = [&](TestScene& s) {
        // Run resets the result to srRunning before Enter even if srFailure was set earlier, but
        // it keeps the inactive flag.
        saw_zero = s.GetResult() == srRunning;
        EXPECT_FALSE(s.IsActive());
        s.SetResult(srNextScene);
    };
    EXPECT_EQ(scene.Run(), srNextScene);
    EXPECT_TRUE(saw_zero);
    EXPECT_FALSE(scene.IsActive());
}

TEST_F(SceneBase, QuitRequestedWhileInactiveStillEnds)
{
    TestScene scene(clock);
    scene.on_enter = [](TestScene& s) {
        PostActivationMessage(false);
        s.SetResult(srRunning);
    };
    // Sets srQuit from inside a wait while the scene is inactive and no frame runs; the loop must
    // still see the result and end.
    on_wait = [&] { if (!scene.IsActive() && scene.GetResult() == srRunning) scene.SetResult(srQuit); };
    EXPECT_EQ(scene.Run(), srQuit);
    EXPECT_EQ(scene.frames, 0);
}

// A loop that never waits would spin on the settable clock for ever: the clock stops it at once.
TEST_F(SceneBase, ALoopThatSpinsOnTheSettableClockFailsAtOnce)
{
    // Replaces the fixture's wait with one that never moves the clock, so the fake clock sees
    // repeated reads at one time and throws.
    SetSceneWaitFunction([](SDL_Event& e, uint32_t) { return SDL_PollEvent(&e) != 0; });  // time stands still
    TestScene scene(clock);
    const uint32_t started = SDL_GetTicks();
    EXPECT_THROW(scene.Run(), zftest::ClockStandsStill);
    // Real ticks bound the test: the throw must come within 5 seconds rather than after a long
    // spin.
    EXPECT_LT(SDL_GetTicks() - started, 5000u);
}

// SDL's waits return at once while its event queue is down; the loop must still sleep between
// frames rather than spin. Counted by the clock reads of the loop: a few per frame when it sleeps.
TEST(SceneWait, SleepsBetweenFramesAlsoWithoutAnEventQueue)
{
    // Only meaningful when this process has no SDL event queue; SDL_WasInit tells whether another
    // test left it running.
    if (SDL_WasInit(SDL_INIT_EVENTS)) GTEST_SKIP() << "another test of this process runs the event queue";
    RecordingEngine engine;
    int reads = 0;
    // Counts every clock read the loop makes, using real ticks so the loop sleeps for real.
    const zf::ClockSource old = zf::SetClockSource([&] {
        ++reads;
        return uint32_t(SDL_GetTicks());
    });
    class Scene : public AScene {
    public:
        Scene() : AScene("Idle") {}
        int frames = 0;
        void Frame() override { if (++frames == 5) SetResult(srNextScene); }
        bool Init() override { return true; }
    } scene;
    EXPECT_EQ(scene.Run(), srNextScene);
    zf::SetClockSource(old);
    // Fewer than 20 reads per frame on average over 5 frames; a loop that spins would read the
    // clock far more often.
    EXPECT_LT(reads, 5 * 20) << "the loop spins";
}

// ---- cross-states

namespace {

// A scene with three cross-states: 7 ends by SetState(5), 8 waits two frames and hands over to 7,
// 9 refuses to start from any state but 3 (back to the previous state).
class CrossScene : public AScene {
public:
    CrossScene() : AScene("Cross")
    {
        RegisterCrossState(7, "crsSeven", [this](bool start) {
            trace.push_back(start ? "7 start" : "7 step");
            if (!start) SetState(5);
        });
        RegisterCrossState(8, "crsEight", [this](bool start) {
            trace.push_back(start ? "8 start" : "8 step");
            // A counter kept per cross-state: 1 on start, raised on each step, so the second step
            // reaches 3, resets it and hands over to 7.
            int& stage = Stage(8);
            if (start) {
                stage = 1;
                return;
            }
            if (++stage < 3) return;
            stage = 0;
            EndCrossState();
            // EndCrossState must come first: a start while a cross-state runs is ignored, so 7
            // would not start otherwise.
            StartCrossState(7);
        });
        RegisterCrossState(9, "crsNine", [this](bool start) {
            // From any previous state but 3 it returns there at once; from 3 it stays running in
            // state 1.
            if (start && GetPrevState() != 3) SetState(GetPrevState());
        });
    }
    void Frame() override {}
    bool Init() override { return true; }
    void Put(int state) { SetState(state); }
    std::vector<std::string> trace;
    std::vector<int> cursors;

protected:
    // Records each cross-state that started, so a start that was ignored leaves no entry.
    void OnCrossStateStart(int id) override { cursors.push_back(id); }
};

} // namespace

TEST(CrossStates, StartStepAndEndFollowTheStateRules)
{
    struct Case {
        int state_before;
        int start_id;
        int frames;
        int state_after, cross_after, prev_after;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        // Starting keeps the previous state; the step ends in state 5.
        {3, 7, 1, 5, 0, 3, {"7 start", "7 step"}},
        {3, 7, 0, 1, 7, 3, {"7 start"}},
        // A cross-state that hands over to another: the previous state stays the one before both.
        {4, 8, 1, 1, 8, 4, {"8 start", "8 step"}},
        {4, 8, 3, 5, 0, 4, {"8 start", "8 step", "8 step", "7 start", "7 step"}},
        // Id 0 and unknown ids start nothing.
        {3, 0, 1, 3, 0, 0, {}},
        {3, 42, 1, 3, 0, 0, {}},
        // A state function entered from a state it does not accept returns there at once.
        {4, 9, 0, 4, 0, 4, {}},
        {3, 9, 0, 1, 9, 3, {}},
    };
    zftest::LogWatch logs;
    for (const Case& c : cases) {
        CrossScene scene;
        scene.Put(c.state_before);
        scene.StartCrossState(c.start_id);
        for (int i = 0; i < c.frames; ++i) scene.StepCrossState();
        SCOPED_TRACE(::testing::Message() << "from " << c.state_before << " start " << c.start_id);
        EXPECT_EQ(scene.GetState(), c.state_after);
        EXPECT_EQ(scene.GetCrossState(), c.cross_after);
        EXPECT_EQ(scene.GetPrevState(), c.prev_after);
        EXPECT_EQ(scene.trace, c.trace);
    }
}

TEST(CrossStates, AStartWhileOneRunsIsIgnoredAndSetStateIgnoresZeroAndTheSameState)
{
    CrossScene scene;
    scene.Put(3);
    scene.StartCrossState(8);
    // Ignored because 8 is still running: the trace and the started list stay as they were after 8
    // started.
    scene.StartCrossState(7);
    EXPECT_EQ(scene.GetCrossState(), 8);
    EXPECT_EQ(scene.trace, std::vector<std::string>{"8 start"});
    EXPECT_EQ(scene.cursors, std::vector<int>{8});

    CrossScene other;
    other.Put(3);
    other.Put(4);
    EXPECT_EQ(other.GetPrevState(), 3);
    // SetState(0) is ignored, and setting 4 again while in 4 does not overwrite the previous state
    // 3.
    other.Put(0);
    other.Put(4);
    EXPECT_EQ(other.GetState(), 4);
    EXPECT_EQ(other.GetPrevState(), 3);
    EXPECT_STREQ(other.GetCrossStateName(8), "crsEight");
    // A fresh scene's stage for 8 is 0, since no cross-state has started on it.
    EXPECT_EQ(other.GetStage(8), 0);
}
