// The real program taken through the three ways into a level, for bench/fade_gaps.sh: a new player
// types a name and starts, clicks the epoch selector's start (selector -> level), wins the level,
// leaves the city by its shop (city -> level), leaves that level for the menu and plays on with
// Continue (continue -> level); then the program is closed. With ZF_BENCH_WAYS=N in the environment
// the last two ways take turns until N ways into a level were taken (3 when unset).
// For each way one line goes to standard output: "fade WAY FROM_US TO_US", in microseconds of the
// monotonic clock (std::chrono::steady_clock's, the clock of the present times that
// bench/present_count.cpp writes): FROM the end of the last frame before the click was taken, TO
// the end of the frame on which the level's fade in ended. The largest gap between two presents
// in that span is the longest the screen stood still on the way.
// Usage: zf-fade-driver [program arguments]
#include "e2e/e2e_game_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine_core_internal.h"

namespace {

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The ways into a level to take, at least one.
int WaysWanted()
{
    const char* text = std::getenv("ZF_BENCH_WAYS");
    return std::max(1, text ? std::atoi(text) : 3);
}

// Each level won (its city left for the next) and left for the menu (which plays on) in turn.
e2e::GameDriver HandsFor(int ways)
{
    std::vector<e2e::GameDriver::Action> actions;
    std::vector<e2e::MenuIntent> menu {e2e::kPlay};
    for (int way = 1; way < ways; ++way) {
        actions.push_back(way % 2 ? e2e::GameDriver::kFinish : e2e::GameDriver::kLeave);
        if (way % 2 == 0) menu.push_back(e2e::kPlay);
    }
    return e2e::GameDriver(actions, menu);
}

struct FadeWatch {
    int wanted = WaysWanted();
    e2e::GameDriver hands = HandsFor(wanted);
    std::string scene;        // the scene of the frame before
    int64_t last_frame = 0;   // when the frame before ended
    bool leaving = false;     // this visit of the scene leaves for the level
    std::string way;          // the way being measured, until the level's fade in ends
    int64_t from = 0;
    int ways = 0;

    void operator()(AScene& s)
    {
        const int64_t now = NowUs();
        const std::string alias = s.GetAlias();
        if (alias != scene) leaving = false;
        if (alias == "Game") {
            if (!way.empty() && s.GetStage(gcsStartLevel) != 1) {
                std::printf("fade %s %lld %lld\n", way.c_str(), static_cast<long long>(from),
                            static_cast<long long>(now));
                std::fflush(stdout);
                way.clear();
                if (++ways == wanted) {
                    SDL_Event quit {};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                }
            }
        } else if (!leaving && s.GetNextScene() == "Game" && s.GetCrossState() != 0) {
            // The click was taken since the frame before: the way starts where that frame ended.
            leaving = true;
            way = alias == "Selector" ? "selector" : alias == "City" ? "city" : "continue";
            from = last_frame;
        }
        scene = alias;
        last_frame = now;
        hands(s);
    }
};

} // namespace

int main(int argc, char** argv)
{
    auto watch = std::make_shared<FadeWatch>();
    SetSceneFrameObserver([watch](AScene& scene) { (*watch)(scene); });
    std::vector<char*> args(argv, argv + argc);
    EntryOptions options;
    options.data_dir = ZF_GAME_DATA_DIR;
    return ZerafineMain(int(args.size()), args.data(), options);
}
