// The real program brought to one screen and held there for bench/idle_xvfb.sh, driven by SDL
// events as a player's hands give them:
//   menu      the first start's menu, with the name dialog and its caret (nothing touched)
//   level     a level started in test mode, standing idle (its bubbles closed, nothing else touched)
//   tip       the same level for a new player standing with the lesson's first bubble open
//   chains    the same level played by the automatic player: a chain drawn and bursting every
//             second or so
//   city      the city after a new player's first level was won (its bubble closed)
//   selector  the epoch selector after the name was typed and the menu's start clicked
//   players   the menu's Players dialog, opened with its button (a player must exist)
//   help      a level started in test mode with its help opened by F1
//   won       a level started in test mode and won at once, its statistics counted up
// The menu, the city and the selector need a first start (no player yet); the level and its chains
// a test start of a level.
// Usage: zf-scene-driver SCENE [program arguments]. Once the screen is reached the line
// "settled SCENE" goes to standard output, and 600 frames later the heap allocations the program
// made a frame over those frames ("allocations a frame A over N frames").
// With ZF_BENCH_DRAW_WHOLE=1 in the environment every frame is drawn and presented whole, the
// changed places ignored: the same screen doing the work of a program that redraws everything.
// With ZF_BENCH_POINTER=1, once settled, every frame that draws the game's pointer somewhere new
// prints "pointer X Y NS": the logical place and the wall clock (ns since the epoch) at the end of
// that frame (bench/pointer_xvfb.sh).
#include "e2e/e2e_game_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_input.h"

namespace {

constexpr int kCountedFrames = 600;

struct Driver {
    std::string mode;
    bool settled = false;
    int frames_there = 0;
    int hint_frames = 0;
    bool finish_asked = false;
    bool report_pointer = false;
    int pointer_x = -1, pointer_y = -1;
    int frames_since = -1;
    uint64_t allocations_at = 0;
    e2e::MouseHand hand;
    e2e::MenuHand menu_hand;
    zftest::GameAutoPlayer player {[this](const zftest::AutoMouse& m) { hand.Push(m); }};

    void Settle(bool there)
    {
        frames_there = there ? frames_there + 1 : 0;
        if (!settled && frames_there == 30) {
            settled = true;
            std::printf("settled %s\n", mode.c_str());
            std::fflush(stdout);
        }
    }

    // Once settled: the allocations a frame over the next frames, printed once.
    void CountAllocations()
    {
        if (!settled || frames_since > kCountedFrames) return;
        if (++frames_since == 0) allocations_at = zfbench::Allocations();
        if (frames_since < kCountedFrames) return;
        const uint64_t made = zfbench::Allocations() - allocations_at;
        std::printf("allocations a frame %.1f over %d frames\n", double(made) / kCountedFrames, kCountedFrames);
        std::fflush(stdout);
        ++frames_since;
    }

    // Once settled: the frames that show the pointer at a new place, with the time they were done.
    void ReportPointer()
    {
        if (!settled) return;
        const CMouse& mouse = CMouse::Instance();
        if (mouse.GetX() == pointer_x && mouse.GetY() == pointer_y) return;
        pointer_x = mouse.GetX();
        pointer_y = mouse.GetY();
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("pointer %d %d %lld\n", pointer_x, pointer_y, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
    }

    void operator()(AScene& scene)
    {
        CountAllocations();
        if (report_pointer) ReportPointer();
        const std::string alias = scene.GetAlias();
        if (mode == "players") {
            if (alias != "Menu" || hand.Step()) return;
            CMenuScene& menu = GetMenuScene();
            if (menu.GetState() == msDefault && ++frames_there == 30) {
                hand.ClickOn(menu.GetMainDialog(), "ID_SELECT_PROFILE");
                frames_there = 0;
            }
            if (menu.GetState() == msProfiles) Settle(true);
            return;
        }
        if ((mode == "help" || mode == "won") && alias == "Game") {
            CGameScene& game = GetGameScene();
            if (game.GetState() == gssHintShown) {
                if (frames_there++ % 20 == 0) e2e::PushKey(SDL_SCANCODE_RETURN);
                return;
            }
            if (mode == "help") {
                if (game.GetState() == gssPlaying && !finish_asked) {
                    e2e::PushKey(SDL_SCANCODE_F1);
                    finish_asked = true;
                }
                Settle(game.GetState() == gssHelpShown);
                return;
            }
            if (game.GetState() == gssPlaying && !finish_asked) {
                game.StartCrossState(gcsLevelFinish);
                finish_asked = true;
            }
            // The figures count up for a few seconds before the shot.
            if (game.GetStatisticsDialog().IsShown() && ++frames_there == 400) {
                settled = true;
                std::printf("settled %s\n", mode.c_str());
                std::fflush(stdout);
            }
            return;
        }
        if (mode == "menu") {
            Settle(alias == "Menu");
            return;
        }
        if ((mode == "level" || mode == "tip") && alias == "Game") {
            // The level stands with its bubble left open, or closed as it opens (a later one too).
            const int state = GetGameScene().GetState();
            if (mode == "level" && state == gssHintShown) {
                if (hint_frames++ % 20 == 0) e2e::PushKey(SDL_SCANCODE_RETURN);
                Settle(false);
                return;
            }
            hint_frames = 0;
            Settle(state == (mode == "tip" ? gssHintShown : gssPlaying));
            return;
        }
        if (mode == "selector" && alias == "Selector") {
            Settle(true);
            return;
        }
        if (alias == "Menu" || alias == "Selector") {
            menu_hand.Drive(scene, e2e::kPlay);
            return;
        }
        if (alias == "City" && mode == "city") {
            // The city's bubble is closed; then the city stands still.
            if (hand.Step()) return;
            CHintsManager& hints = GetHintsManager();
            if (hints.IsActive()) {
                for (const HintRecord& hint : hints.GetHints())
                    if (hint.id == hints.GetActiveId() && hint.dialog && hint.dialog->FindControl("ID_CONTINUE"))
                        hand.ClickOn(*hint.dialog, "ID_CONTINUE");
                frames_there = 0;
                return;
            }
            Settle(true);
            return;
        }
        if (alias != "Game") return;
        CGameScene& game = GetGameScene();
        if (hand.Step()) return;
        if (game.GetState() == gssHintShown) {
            if (frames_there++ % 20 == 0) e2e::PushKey(SDL_SCANCODE_RETURN);
            return;
        }
        if (const auto [dialog, id] = e2e::LevelEndAnswer(game); dialog) {
            hand.ClickOn(*dialog, id);
            return;
        }
        if (game.GetState() != gssPlaying || game.GetResult() != srRunning) return;
        if (mode == "city") {
            if (!finish_asked) game.StartCrossState(gcsLevelFinish);
            finish_asked = true;
            return;
        }
        player.Step(game);
        Settle(player.GetChainsStarted() > 0);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const char* modes[] = {"menu", "level", "tip", "chains", "city", "selector", "players", "help", "won"};
    if (argc < 2 || std::none_of(std::begin(modes), std::end(modes), [&](const char* m) { return !std::strcmp(m, argv[1]); })) {
        std::fprintf(stderr, "usage: %s menu|level|tip|chains|city|selector|players|help|won [program arguments]\n", argv[0]);
        return 2;
    }
    auto driver = std::make_shared<Driver>();
    driver->mode = argv[1];
    driver->player.SetRestFrames(40);
    const char* pointer = std::getenv("ZF_BENCH_POINTER");
    driver->report_pointer = pointer && !std::strcmp(pointer, "1");
    const char* whole = std::getenv("ZF_BENCH_DRAW_WHOLE");
    const bool draw_whole = whole && !std::strcmp(whole, "1");
    SetSceneFrameObserver([driver, draw_whole](AScene& scene) {
        (*driver)(scene);
        if (draw_whole) CEngineCore::Instance().PresentWhole();
    });
    std::vector<char*> args {argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    EntryOptions options;
    options.data_dir = ZF_GAME_DATA_DIR;
    return ZerafineMain(int(args.size()), args.data(), options);
}
