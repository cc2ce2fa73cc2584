// Frame cost of the game screen at its busiest, on the software renderer: a large shipped level
// with three tile layers is started and played by a scripted player that drags the longest chain
// the move analysis finds as soon as the field is quiet, with a dynamite or lightning fired every
// few chains, explosions, the animated background and the panels counting the score. Each frame is
// timed (drawing, the field's update, the panels, the effects); the median, the 99th percentile and
// the largest frame cost are reported, in milliseconds, as counters, and so are the frames that took
// over 33 ms of the main thread's CPU time. ZF_BENCH_FULLSCREEN=1 shows the game full screen (under
// a display), else in a window.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/base/engine_clock.h"
#include "engine/base/engine_registry.h"
#include "engine/core/engine_core_internal.h"
#include "engine/particles/engine_pyro2.h"
#include "engine/text/engine_langtext.h"
#include "field/config/field_config.h"
#include "game/game_game.h"
#include "gui/gui_kinds.h"
#include "player/player_gamevalues.h"
#include "player/player_resources.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"
#include "shell/main_appgame.h"
#include "support/game_autoplayer.h"
#include "support/game_world.h"

#include "support/gui_test_util.h"

namespace {

constexpr int kFrames = 1500;
// A frame that takes more of the CPU than this misses two frame periods.
constexpr double kLongFrameMs = 33.0;

double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
// The busiest level shipped: 13 x 11 cells, three tile layers, locks, boxes and walls.
const char* const kLevel = "Levels\\E02\\L06.xml";

bool SetUpGame()
{
    if (chdir(ZF_GAME_DATA_DIR) != 0) return false;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    CEngineCore& core = CEngineCore::Instance();
    const char* full = std::getenv("ZF_BENCH_FULLSCREEN");
    const bool windowed = !(full && full[0] == '1');
    if (!core.GetDevice() && !core.Init("ZerafineBench", "Zerafine game frame", windowed)) return false;
    g_EngineCore = &core;
    zftest::PrepareGameWorld();
    InitPyro("Textures\\Pyro\\PyroDemo2.pyro");
    g_User = CUser();
    g_User.NewGame();
    return GetGameScene().Init();
}

void BM_GameFrame(benchmark::State& state)
{
    static const bool ready = SetUpGame();
    if (!ready) {
        state.SkipWithError("the game scene could not be built");
        return;
    }
    static guitest::FakeMouse mouse;
    g_Mouse = &mouse;
    int mx = 0, my = 0;
    bool down = false;
    std::vector<double> frame_ms;
    int long_frames = 0;
    double max_cpu_ms = 0.0;
    // The same workload every run: the game's clock advances one frame period a frame, whatever the
    // frames cost, and every random draw starts from one seed.
    static uint32_t game_ms = 0;
    const zf::ClockSource real_clock = zf::SetClockSource([] { return game_ms; });
    for (auto _ : state) {
        CGameScene& scene = GetGameScene();
        game_ms = 1000;
        std::srand(11);
        RandomSeed(11);
        GetGlobalVars().SetString("cur_level_file", kLevel);
        g_User.SetEpisode(1);
        g_User.SetLevel(5);
        g_User.SetGameState(ugsPlaying);
        g_User.SetPlayState(upsLevelLoaded);
        scene.Enter();
        zftest::GameAutoPlayer player([&](const zftest::AutoMouse& m) {
            mx = int(m.x);
            my = int(m.y);
            down = m.left_down;
        });
        player.SetRestFrames(2);
        int fired_at = 0;
        for (int i = 0; i < kFrames && scene.GetResult() == srRunning; ++i) {
            player.Step(scene);
            // Every fourth chain, a strike of a bonus the level offers, at the field's middle.
            if (player.GetChainsStarted() >= fired_at + 4 && scene.GetState() == gssPlaying && scene.GetField().IsIdle()) {
                fired_at = player.GetChainsStarted();
                for (int kind : {1, 3}) {
                    const int credit = kind == 1 ? 11 : 13;
                    if (!GetResCredits().IsAvailable(credit)) continue;
                    GetResCredits().Add(credit, 100);
                    if (scene.GetField().ActivateBonus(kind) && scene.GetField().IsBonusArmed()) {
                        float x = 0.0f, y = 0.0f;
                        g_LevelCfg.CellToScreenCenter(g_LevelCfg.GetCellCount() / 2, x, y);
                        scene.GetField().ApplyBonusAt(x, y);
                    }
                    break;
                }
            }
            mouse.Frame(mx, my, down);
            game_ms += 16;
            CEngineCore::Instance().SetFrameTime(0.016f);
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuMs();
            scene.RenderFrame();
            scene.PostFrame();
            const double cpu = ThreadCpuMs() - c0;
            const auto t1 = std::chrono::steady_clock::now();
            frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (cpu > kLongFrameMs) ++long_frames;
            max_cpu_ms = std::max(max_cpu_ms, cpu);
        }
        state.counters["chains"] = player.GetChainsStarted();
        state.counters["bonuses"] = double(scene.GetField().GetLevelRecord().bonus_use.size());
        scene.Leave();
        scene.SetResult(srRunning);
    }
    zf::SetClockSource(real_clock);
    if (frame_ms.empty()) return;
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["median_ms"] = frame_ms[frame_ms.size() / 2];
    state.counters["p99_ms"] = frame_ms[std::min(frame_ms.size() - 1, frame_ms.size() * 99 / 100)];
    state.counters["max_ms"] = frame_ms.back();
    state.counters["max_cpu_ms"] = max_cpu_ms;
    state.counters["cpu_over_33ms"] = long_frames;
    state.counters["frames"] = double(frame_ms.size());
}
BENCHMARK(BM_GameFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
