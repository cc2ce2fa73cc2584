// Cost of an idle frame (nothing on the screen moves) of the main menu and of the game screen, as
// the real engine core draws them on the software renderer with the dummy video driver, at the
// game's own 800 x 600 and letterboxed into a 1920 x 1080 window. "drawn:1" makes every frame
// count as new (as when something moves), which shows what drawing the same picture costs.
// BM_AnimatedLevelFrame is a real level standing idle: the game scene with its animated
// background, field and panels, nothing touched, each frame drawn and presented as its changes ask;
// its counters give the heap allocations a frame, all of them ("allocs") and those made before the
// engine's end of frame ("allocs_scene": the scene's own work).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "alloc_count.h"
#include "bench_engine.h"
#include "engine/base/engine_registry.h"
#include "engine/core/engine_core_internal.h"
#include "engine/particles/engine_pyro2.h"
#include "game/game_game.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"
#include "support/game_world.h"
#include "support/gui_test_util.h"
#include "engine/render/engine_render.h"
#include "engine/render/engine_texture.h"
#include "engine/text/engine_langtext.h"

namespace {

const FRect kScreen {0.0f, 0.0f, 800.0f, 600.0f};

std::unique_ptr<CSprite> Picture(const char* texture, const FRect& rect)
{
    auto sprite = std::make_unique<CSprite>();
    sprite->SetTexture(texture);
    const CTexturePtr& tex = sprite->GetRenderer() ? sprite->GetRenderer()->GetTexture() : CTexturePtr();
    const FRect tex_rect = tex && tex->IsLoaded() ? FRect {0.0f, 0.0f, tex->GetWidth(), tex->GetHeight()} : rect;
    sprite->SetRects(rect, FRect {0.0f, 0.0f, tex_rect.Width(), tex_rect.Height()});
    return sprite;
}

// What the main menu and the game screen draw while nothing moves.
struct Screens {
    std::unique_ptr<CSprite> background, title, game_background;
    std::unique_ptr<CStaticLabel> version;

    Screens()
    {
        std::filesystem::current_path(ZF_GAME_DATA_DIR);
        CTextKeeper::Instance().SelectLanguage(0);
        background = Picture("Textures\\Menu\\Background.png", kScreen);
        title = Picture("Textures\\Menu\\Logo.png", FRect {144.0f, 40.0f, 656.0f, 200.0f});
        game_background = Picture("Textures\\Menu\\Background.png", kScreen);
        game_background->SetColor(0xFFB0B0B0);
        version = std::make_unique<CStaticLabel>();
        version->SetLabel("VersionNumber");
        version->SetPosition(788.0f, 572.0f);
    }
};

void IdleFrame(benchmark::State& state, bool menu)
{
    CEngineCore* core = zfbench::HeadlessEngine();
    if (!core) {
        state.SkipWithError("no renderer");
        return;
    }
    static Screens screens;
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool drawn = state.range(2) != 0;
    SDL_SetWindowSize(core->GetWindow(), w, h);
    core->PumpEvents();
    for (auto _ : state) {
        if (drawn) core->InvalidateFrame();
        core->BeginFrame();
        core->Clear(0);
        if (menu) {
            screens.background->Draw();
            screens.title->Draw();
            screens.version->Draw();
        } else {
            screens.game_background->Draw();
        }
        core->EndFrame();
    }
    SDL_SetWindowSize(core->GetWindow(), 800, 600);
    core->PumpEvents();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "drawn"});
    for (int drawn : {0, 1}) b->Args({800, 600, drawn})->Args({1920, 1080, drawn});
}

void BM_IdleMenuFrame(benchmark::State& state) { IdleFrame(state, true); }
BENCHMARK(BM_IdleMenuFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_IdleGameFrame(benchmark::State& state) { IdleFrame(state, false); }
BENCHMARK(BM_IdleGameFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// A level as a test start plays it: the second level of the second episode.
bool SetUpLevel()
{
    CEngineCore* core = zfbench::HeadlessEngine();
    if (!core || chdir(ZF_GAME_DATA_DIR) != 0) return false;
    zftest::PrepareGameWorld();
    InitPyro("Textures\\Pyro\\PyroDemo2.pyro");
    g_User = CUser();
    g_User.NewGame();
    if (!GetGameScene().Init()) return false;
    GetGlobalVars().SetString("cur_level_file", "Levels\\E02\\L02.xml");
    g_User.SetEpisode(1);
    g_User.SetLevel(1);
    g_User.SetGameState(ugsPlaying);
    g_User.SetPlayState(upsLevelLoaded);
    GetGameScene().Enter();
    return true;
}

void BM_AnimatedLevelFrame(benchmark::State& state)
{
    static const bool ready = SetUpLevel();
    if (!ready) {
        state.SkipWithError("the level could not be started");
        return;
    }
    CEngineCore* core = zfbench::HeadlessEngine();
    static guitest::FakeMouse mouse;
    g_Mouse = &mouse;
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_SetWindowSize(core->GetWindow(), w, h);
    core->PumpEvents();
    CGameScene& scene = GetGameScene();
    // The level's entry (the panels coming in) is over before the frames are timed.
    const uint32_t start = SDL_GetTicks();
    while (scene.GetState() != gssPlaying && SDL_GetTicks() - start < 10000) {
        mouse.Frame(700, 500, false);
        scene.RenderFrame();
        scene.PostFrame();
    }
    const uint32_t presents = core->GetPresentCount();
    // The overlay runs between the scene's frame and the engine's end of frame.
    uint64_t scene_allocations = 0, frame_start = 0;
    SetSceneOverlay([&] { scene_allocations += zfbench::Allocations() - frame_start; });
    const uint64_t allocations = zfbench::Allocations();
    for (auto _ : state) {
        mouse.Frame(700, 500, false);
        frame_start = zfbench::Allocations();
        scene.RenderFrame();
        scene.PostFrame();
    }
    const double frames = double(state.iterations());
    state.counters["allocs"] = benchmark::Counter(double(zfbench::Allocations() - allocations) / frames);
    state.counters["allocs_scene"] = benchmark::Counter(double(scene_allocations) / frames);
    SetSceneOverlay(nullptr);
    state.counters["presented"] = benchmark::Counter(double(core->GetPresentCount() - presents) / frames);
    SDL_SetWindowSize(core->GetWindow(), 800, 600);
    core->PumpEvents();
}
BENCHMARK(BM_AnimatedLevelFrame)->ArgNames({"w", "h"})->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace
