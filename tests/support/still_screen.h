// Work stepped once a frame by the real scene loop on a screen whose picture never changes (a
// recording engine that presents nothing), paced by a settable clock: after its still frames the screen
// rests and builds a few frames a second, unless the work keeps the frame rate. Tells how long the
// work took in the clock's time.
#pragma once

#include "engine/core/engine_scene_internal.h"
#include "support/recording_engine.h"
#include "support/test_support.h"

#include <SDL.h>

#include <cstdint>
#include <functional>

namespace zftest {

struct StillScreenWork {
    // Called on the first frame after the screen has rested a second: the work begins.
    std::function<void()> start;
    // Called on every frame from then on, after `start` on its frame.
    std::function<void()> step;
    // True once the work is over.
    std::function<bool()> done;
};

// The clock's milliseconds from the frame that started the work to the frame after which it was
// over; 0 when it was not over within `limit_ms`. `engine` is the engine core in place (g_EngineCore):
// it presents none of the frames while the work runs.
inline uint32_t TimeOnAStillScreen(FakeClock& clock, RecordingEngine& engine, const StillScreenWork& work,
                                   uint32_t limit_ms = 20000)
{
    class Scene : public AScene {
    public:
        explicit Scene(std::function<void()> frame) : AScene("Still"), _frame(std::move(frame)) {}
        void Frame() override { _frame(); }
        bool Init() override { return true; }

    private:
        std::function<void()> _frame;
    };

    IEngineCore* const previous_core = g_EngineCore;
    g_EngineCore = &engine;
    const bool frames_changed = engine.frames_change;
    engine.frames_change = false;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const SceneWaitFunction previous_wait = SetSceneWaitFunction([&clock](SDL_Event&, uint32_t ms) {
        clock.Advance(ms);
        return false;
    });

    const uint32_t rest_from = clock.Now() + 1000;
    uint32_t started = 0, took = 0;
    Scene* running = nullptr;
    Scene scene([&] {
        const uint32_t now = clock.Now();
        if (!started && now >= rest_from) {
            started = now;
            work.start();
        }
        if (started) {
            work.step();
            if (work.done()) took = now - started;
        }
        if (took || now > rest_from + limit_ms) running->SetResult(srNextScene);
    });
    running = &scene;
    scene.Run();

    SetSceneWaitFunction(previous_wait);
    engine.frames_change = frames_changed;
    g_EngineCore = previous_core;
    return took;
}

} // namespace zftest
