// The partial redraw against the whole frame, on the real program's scenes: a first start's menu
// and its dialogs sliding, the selector, a first level with its tutorial bubbles left open over the
// soap bubbles, the smoke and the clouds, chains dragged and bursting, the level's end dialogs, and
// the city scrolling under the mouse. After every frame the screen as the compositor left it (drawn
// again only where it changed) is compared pixel for pixel with the same frame drawn whole, and the
// window as the partial present left it with the whole frame scaled into it.
//
// Each seed picks the window's size, how long a bubble stays open, the chains the player picks and
// where the mouse wanders; the game runs on the virtual clock, so a seed's run shows the same frames
// every time (its record, seed<n>/redraw.txt, holds each checked frame's hash). The short form runs
// in CI; a long one is asked for with ZF_REDRAW_FRAMES=<frames checked per seed>,
// ZF_REDRAW_SEEDS=<seeds> and ZF_REDRAW_FIRST_SEED=<the first of them> (several processes share a
// hunt), ZF_E2E_HOME=<folder> keeping the records (ZF_REDRAW_AGAIN=1 checks that a second run
// of each seed shows the same frames).
#include "e2e_game_driver.h"
#include "e2e_menu_driver.h"
#include "e2e_util.h"

#include "city/city_scene.h"
#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_scene.h"
#include "game/game_game.h"
#include "game/game_hints.h"
#include "menu/menu_menu.h"
#include "support/game_autoplayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <map>
#include <string_view>

namespace {

using namespace e2e;

// The window sizes a seed picks from: the screen's own size, scales whose numerator is a power of
// two (1024 x 768: 32 / 25; 1600 x 1200: 2) and others (1920 x 1080: 9 / 5, letterboxed).
constexpr SDL_Point kWindowSizes[] = {{800, 600}, {1024, 768}, {1920, 1080}, {1600, 1200}};

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

// The pixels of a picture that differ in colour, and the box around them.
struct Difference {
    int count = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w)
{
    Difference d;
    if (a.size() != b.size()) {
        d.count = -1;
        return d;
    }
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
        const int x = int(i / 4) % w, y = int(i / 4) / w;
        ++d.count;
        d.x0 = std::min(d.x0, x);
        d.y0 = std::min(d.y0, y);
        d.x1 = std::max(d.x1, x);
        d.y1 = std::max(d.y1, y);
    }
    return d;
}

// The window's pixels (its letterboxed screen area) as BGRA rows.
bool ReadWindow(SDL_Renderer* renderer, std::vector<uint8_t>& pixels, int& w)
{
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    SDL_Rect all {0, 0, w, h};
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    pixels.resize(size_t(w) * size_t(h) * 4);
    const bool ok = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_BGRA32, pixels.data(), w * 4) == 0;
    SDL_RenderSetLogicalSize(renderer, 800, 600);
    return ok;
}

class RedrawRun {
public:
    // `menu_stride`: of the frames before the level (the start, the menu, the selector) every this
    // many is checked.
    RedrawRun(std::string record, uint32_t seed, int frames, int menu_stride)
        : _record(std::move(record)), _random(seed), _frames(frames), _menu_stride(menu_stride)
    {
        _chains.PickAtRandom(seed);
        _chains.SetRestFrames(Pick(10, 60));
        _size = kWindowSizes[seed % std::size(kWindowSizes)];
    }

    void operator()(AScene& scene)
    {
        const std::string alias = scene.GetAlias();
        if (!_sized && CEngineCore::Instance().GetWindow()) {
            // The window at the seed's size before the first check.
            SDL_SetWindowSize(CEngineCore::Instance().GetWindow(), _size.x, _size.y);
            _sized = true;
            return;
        }
        Check(alias);
        if (_checked >= _frames) {
            if (!_quit) {
                Write("done", {_checked, _partly});
                PushQuit();
            }
            _quit = true;
            return;
        }
        if (alias != _scene) _wait = 20;
        _scene = alias;
        if (_hand.Step()) return;
        if (_wait > 0) {
            --_wait;
            return;
        }
        if (alias == "Menu" || alias == "Selector") {
            if (alias == "Menu" && GetMenuScene().GetCrossState() != 0) return;
            _menu.Drive(scene, kPlay);
        } else if (alias == "Game") {
            InGame();
        } else if (alias == "City") {
            InCity();
        }
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_random); }

    void Write(const std::string& key, std::initializer_list<int> values)
    {
        std::ofstream out(_record, std::ios::app);
        out << key;
        for (int v : values) out << ' ' << v;
        out << '\n';
    }

    // The frame just shown: the screen against the frame drawn whole, and the window against the
    // whole screen scaled into it.
    void Check(const std::string& alias)
    {
        CEngineCore& core = CEngineCore::Instance();
        SDL_Renderer* renderer = core.GetDevice();
        if (!renderer || core.GetPresentCount() == _presents) return;
        _presents = core.GetPresentCount();
        const bool partly = core.GetPartialPresentCount() != _partial_presents;
        _partial_presents = core.GetPartialPresentCount();
        if (alias != "Game" && alias != "City" && _presents % uint32_t(_menu_stride) != 0) return;
        std::vector<uint8_t>& shown = _shown;
        std::vector<uint8_t>& whole = _whole;
        if (!core.ReadShownFrame(false, shown)) {
            Write("unreadable", {_checked});
            return;
        }
        // Textures were dropped after the frame was shown: it cannot be drawn again (the next one
        // is drawn whole).
        if (!core.ReadShownFrame(true, whole)) return;
        ++_checked;
        _partly += partly;
        const int scene = SceneCode(alias);
        const Difference d = Compare(shown, whole, 800);
        if (d.count) {
            Write("stale", {_checked, scene, _tip_open, d.count, d.x0, d.y0, d.x1, d.y1, int(_presents)});
            if (++_stale <= 3) KeepShots(shown, whole);
        }
        SDL_Texture* canvas = SDL_GetRenderTarget(renderer);
        if (!canvas) return;
        SDL_SetRenderTarget(renderer, nullptr);
        std::vector<uint8_t>& window = _window;
        std::vector<uint8_t>& scaled = _scaled;
        int w = 0;
        if (ReadWindow(renderer, window, w) && SDL_RenderCopy(renderer, canvas, nullptr, nullptr) == 0 &&
            ReadWindow(renderer, scaled, w)) {
            const Difference p = Compare(window, scaled, w);
            if (p.count) Write("window", {_checked, scene, _tip_open, p.count, p.x0, p.y0, p.x1, p.y1, w});
        }
        SDL_SetRenderTarget(renderer, canvas);
        Write("scene", {scene, _tip_open, _bursting, HashOf(whole)});
    }

    // With ZF_REDRAW_SHOTS=<folder>, the first frames that differ are kept there as pictures.
    void KeepShots(std::vector<uint8_t>& shown, std::vector<uint8_t>& whole) const
    {
        const char* folder = std::getenv("ZF_REDRAW_SHOTS");
        if (!folder) return;
        for (auto& [name, pixels] : {std::pair {"partly", &shown}, std::pair {"whole", &whole}}) {
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels->data(), 800, 600, 32, 800 * 4, SDL_PIXELFORMAT_BGRA32);
            const std::string path = std::string(folder) + "/" + std::to_string(_checked) + "_" + name + ".bmp";
            if (s) SDL_SaveBMP(s, path.c_str());
            SDL_FreeSurface(s);
        }
    }

    static int HashOf(const std::vector<uint8_t>& pixels)
    {
        const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
        return int(std::hash<std::string_view> {}(bytes) & 0x7FFFFFFF);
    }

    static int SceneCode(const std::string& alias)
    {
        const char* names[] = {"Menu", "Selector", "Game", "City"};
        for (int i = 0; i < 4; ++i)
            if (alias == names[i]) return i + 1;
        return 0;
    }

    void InGame()
    {
        CGameScene& game = GetGameScene();
        CHintsManager& hints = GetHintsManager();
        _tip_open = game.GetState() == gssHintShown && hints.IsActive();
        _bursting = !game.GetField().IsIdle();
        if (_tip_open && !_dragging) {
            // The bubble is read for a while, the mouse wandering, then closed with its button.
            if (hints.GetActiveId() != _tip) {
                _tip = hints.GetActiveId();
                ++_tips_seen;
                _reading = Pick(30, 160);
            }
            if (--_reading > 0) {
                if (_reading % 7 == 0) _hand.Push({float(Pick(20, 780)), float(Pick(20, 580)), false});
                return;
            }
            for (const HintRecord& h : hints.GetHints())
                if (h.id == _tip && h.dialog && h.dialog->FindControl("ID_CONTINUE")) _hand.ClickOn(*h.dialog, "ID_CONTINUE");
            _tip = 0;
            return;
        }
        if (const auto [dialog, id] = LevelEndAnswer(game); dialog) {
            _hand.ClickOn(*dialog, id);
            _wait = Pick(10, 40);
            return;
        }
        if (game.GetState() != gssPlaying || game.GetResult() != srRunning) {
            _dragging = false;
            return;
        }
        // A new player looks at the level until the first bubble comes up; a level is played for
        // a share of the frames, then won.
        ++_level_frames;
        if (!_dragging && _tips_seen == 0 && _level_frames < 400) return;
        if (_level_frames > _frames / 4 && !_dragging) {
            if (game.GetCrossState() == 0) game.StartCrossState(gcsLevelFinish);
            return;
        }
        _dragging = _chains.Step(game);
    }

    void InCity()
    {
        if (LeaveCityBubble()) return;
        // The view scrolls while the mouse stands at an edge, then the way on is taken.
        if (_city_frames < 160) {
            const bool left = (_city_frames++ / 80) % 2 == 1;
            _hand.Push({left ? 2.0f : 797.0f, 300.0f, false});
            return;
        }
        _level_frames = 0;
        _city_frames = 0;
        LeaveCity(_hand);
    }

    bool LeaveCityBubble()
    {
        CHintsManager& hints = GetHintsManager();
        if (!hints.IsActive()) return false;
        for (const HintRecord& hint : hints.GetHints())
            if (hint.id == hints.GetActiveId() && hint.dialog && hint.dialog->FindControl("ID_CONTINUE"))
                _hand.ClickOn(*hint.dialog, "ID_CONTINUE");
        _wait = 10;
        return true;
    }

    std::string _record;
    std::vector<uint8_t> _shown, _whole, _window, _scaled;     // pictures of the frame checked
    std::mt19937 _random;
    int _frames;
    int _menu_stride;
    SDL_Point _size;
    bool _sized = false;
    bool _quit = false;
    uint32_t _presents = 0;
    uint32_t _partial_presents = 0;
    int _checked = 0;
    int _partly = 0;
    int _stale = 0;
    std::string _scene;
    int _wait = 0;
    MenuHand _menu;
    MouseHand _hand;
    zftest::GameAutoPlayer _chains {[this](const zftest::AutoMouse& m) { _hand.Push(m); }};
    bool _dragging = false;
    bool _tip_open = false;
    bool _bursting = false;
    int _tip = 0;
    int _tips_seen = 0;
    int _reading = 0;
    int _level_frames = 0;
    int _city_frames = 0;
};

TEST_F(Program, APartlyRedrawnFrameShowsWhatTheWholeFrameShowsInEveryScene)
{
    // The short form checks a quarter of the frames before the level and ends soon after the
    // level's first bubble.
    const bool long_form = std::getenv("ZF_REDRAW_FRAMES") != nullptr;
    const int frames = EnvInt("ZF_REDRAW_FRAMES", 360);
    const int seeds = EnvInt("ZF_REDRAW_SEEDS", 2);
    const int first_seed = EnvInt("ZF_REDRAW_FIRST_SEED", 1);
    // With ZF_REDRAW_AGAIN=1 each seed is played twice, and both runs must show the same frames.
    const bool again = std::getenv("ZF_REDRAW_AGAIN") != nullptr;
    const auto play = [&](int seed, const std::string& folder) {
        const std::string record = folder + "/redraw.txt";
        std::filesystem::create_directories(folder + "/Tovrin/Zerafine");
        // A first start: no player yet, in a window.
        WriteText(folder + "/Tovrin/Zerafine/Config.xml", "<Config><Options windowed=\"1\"/></Config>");
        EXPECT_EXIT(
            {
                setenv("XDG_DATA_HOME", folder.c_str(), 1);
                UseVirtualClock();
                SetSceneFrameObserver(RedrawRun(record, uint32_t(seed), frames, long_form ? 1 : 4));
                RunProgram({}, {}, std::chrono::minutes(20));
            },
            ::testing::ExitedWithCode(0), "");
        return record;
    };
    for (int seed = first_seed; seed < first_seed + seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string folder = home() + "/seed" + std::to_string(seed);
        const std::string record = play(seed, folder);
        if (again) {
            const auto frames_of = [](const std::string& path) {
                const auto r = ReadReport(path);
                return r.count("scene") ? r.at("scene") : std::vector<std::vector<int>> {};
            };
            EXPECT_EQ(frames_of(record), frames_of(play(seed, folder + "-again")))
                << "a second run of the seed showed other frames";
        }
        const auto report = ReadReport(record);
        ASSERT_EQ(report.count("done"), 1u) << ReadTextFile(folder + "/Tovrin/Zerafine/log.html");
        const std::vector<int>& done = report.at("done").front();
        // What was seen: every scene, a bubble open, a chain bursting.
        std::map<int, int> scenes;
        int tip = 0, bursting = 0;
        for (const std::vector<int>& s : report.at("scene")) {
            ++scenes[s[0]];
            tip += s[0] == 3 && s[1];
            bursting += s[0] == 3 && s[2];
        }
        std::printf("seed %d: %d frames checked, %d drawn again in part; menu %d, selector %d, level %d (tip open %d, "
                    "chains bursting %d), city %d\n",
                    seed, done[0], done[1], scenes[1], scenes[2], scenes[3], tip, bursting, scenes[4]);
        EXPECT_GE(done[0], frames);
        EXPECT_GT(done[1], done[0] / 3) << "many frames are drawn again in part";
        EXPECT_TRUE(scenes[1] && scenes[2] && scenes[3]) << "menu, selector and level";
        EXPECT_TRUE(tip) << "a bubble was open in a level";
        if (frames >= 600) {
            EXPECT_TRUE(bursting && scenes[4]) << "chains burst, the city was seen";
        }
        for (const char* fault : {"stale", "window", "unreadable"})
            if (report.count(fault)) {
                const std::vector<int>& f = report.at(fault).front();
                std::string values;
                for (int v : f) values += " " + std::to_string(v);
                ADD_FAILURE() << report.at(fault).size() << " frames " << fault << "; first (frame, scene, tip, "
                              << "pixels, box):" << values;
            }
    }
}

} // namespace
