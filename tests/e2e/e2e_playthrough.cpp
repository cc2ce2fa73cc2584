// The automatic player: the whole program from a new player's first start, every level played at a
// casual pace (a pause before each chain, the chain picked at random among those the field's own move
// analysis finds, a bonus fired once it is fully charged), the bonus level taken that each promotion offers,
// the city's shop bought out as far as the resources go after each level, the next epoch opened in
// the selector when one is built, on to the game won.
// It runs on a virtual clock (each frame is 16 ms of game time however long it takes to draw), so a
// level of ten minutes plays in the time its frames take.
//
//   ZF_PLAYTHROUGH_EPISODES   episodes to play (default 1; "all": the whole game, to the game won)
//   ZF_PLAYTHROUGH_LEVELS     levels to play in all, whatever the episodes, starting new games as often
//                             as needed (the soak run)
//   ZF_PLAYTHROUGH_THINK_MS   the player's pause before each chain, once the field is at rest (default 2500,
//                             the level checker's; 0 in a sanitizer build)
//   ZF_PLAYTHROUGH_MINUTES    how long the run may take in real time (default 20)
//   ZF_PLAYTHROUGH_REPORT     where the report goes (Markdown); tools/playthrough writes the whole game's
//   ZF_PLAYTHROUGH_RECORD     where a copy of the run's record goes (for the report of several paces)
//   ZF_PLAYTHROUGH_CLOCKS     the per-level clock table the levels outside their range are judged
//                             against (default: the tree's content/playthrough/clocks.md)
//   ZF_PLAYTHROUGH_RECORDS    "PACE=RECORD ..." (records of whole games at those paces): the test
//                             PlaythroughPaces.ReportAndCheckTheRecordedPaces writes their report
//                             together to ZF_PLAYTHROUGH_REPORT and checks them (tools/playthrough)
//   ZF_PLAYTHROUGH_DRAW=1     let the renderer fill its pixels on every frame
//   ZF_PLAYTHROUGH_SHOTS      a folder for screenshots: each episode's fifth level in play, each epoch built
//   ZF_E2E_DATA               a game folder to play instead of the tree's data/ (a balance being tried)
//   ZF_PLAYTHROUGH_DISPLAY    WIDTHxHEIGHT: play on a virtual X server (Xvfb) of that size, started on a
//                             free display, through the x11 video driver, full screen as a player
//                             starts the game (tools/playthrough: 1920x1080), so that the memory
//                             measured is what a player's display costs; otherwise the dummy driver
//   ZF_PLAYTHROUGH_MEMLOG     a file that gets, on entering each scene and after each level, the
//                             resident memory, the allocator's heap and mapped blocks, and the
//                             pictures held (the larger ones by name)
//
// The program draws every frame as it always does, down to the triangles it hands to the renderer;
// only the renderer's filling and showing of pixels is left out (this test links SDL's drawing calls
// through the wrappers below), except for a few frames before each screenshot and, on a display, the
// frame before each memory sample. That makes a level cost a tenth.
//
// It fails when a level cannot be won (the lives run out), when an epoch's constructions cannot be
// bought by the end of its episode, or when the game does not end won. Over the whole game it also
// fails when an epoch is built outside its window at the pace (the last third of its own episode at the
// fitted pace; elsewhere from the middle of its episode to the first level of the next), or, at the
// fitted pace, when more levels end with their clock outside the casual player's range than the clock
// table predicts plus its margin (playthrough_report.h); over the first episode alone (the suite's run)
// those vary with the fields dealt and are only reported.
#include "e2e_game_driver.h"
#include "e2e_menu_driver.h"
#include "e2e_util.h"
#include "playthrough_report.h"

#include "city/city_dialogs.h"
#include "city/city_scene.h"
#include "engine/core/engine_scene.h"
#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_scene_internal.h"
#include "field/timebar/field_timer.h"
#include "game/game_bonuspanel.h"
#include "game/game_game.h"
#include "game/game_hints.h"
#include "player/player_prices.h"
#include "player/player_user.h"
#include "support/game_autoplayer.h"

#include "engine/base/engine_memory.h"
#include "engine/render/engine_texture.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

// Whether the renderer fills pixels. Set by the automatic player; read by the wrapped calls.
bool g_rasterise = true;

extern "C" {
int __real_SDL_RenderGeometry(SDL_Renderer*, SDL_Texture*, const SDL_Vertex*, int, const int*, int);
int __real_SDL_RenderFillRect(SDL_Renderer*, const SDL_Rect*);
int __real_SDL_RenderClear(SDL_Renderer*);
int __real_SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
void __real_SDL_RenderPresent(SDL_Renderer*);
SDL_Surface* __real_SDL_GetWindowSurface(SDL_Window*);

int __wrap_SDL_RenderGeometry(SDL_Renderer* r, SDL_Texture* t, const SDL_Vertex* v, int n, const int* i, int ni)
{
    return g_rasterise ? __real_SDL_RenderGeometry(r, t, v, n, i, ni) : 0;
}
int __wrap_SDL_RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect)
{
    return g_rasterise ? __real_SDL_RenderFillRect(r, rect) : 0;
}
int __wrap_SDL_RenderClear(SDL_Renderer* r) { return g_rasterise ? __real_SDL_RenderClear(r) : 0; }
// Copies into textures (scaled pictures made once) are made; the canvas's copy to the window is not.
int __wrap_SDL_RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* from, const SDL_Rect* to)
{
    return g_rasterise || SDL_GetRenderTarget(r) ? __real_SDL_RenderCopy(r, t, from, to) : 0;
}
void __wrap_SDL_RenderPresent(SDL_Renderer* r)
{
    if (g_rasterise) __real_SDL_RenderPresent(r);
}
// A window scaled from the canvas is written straight into its pixels: not on a frame left unfilled.
SDL_Surface* __wrap_SDL_GetWindowSurface(SDL_Window* w) { return g_rasterise ? __real_SDL_GetWindowSurface(w) : nullptr; }
}

namespace {

using namespace e2e;

// Whether the run plays on a virtual X server (ZF_PLAYTHROUGH_DISPLAY) rather than the dummy driver.
bool OnDisplay()
{
    const char* screen = std::getenv("ZF_PLAYTHROUGH_DISPLAY");
    return screen && *screen;
}

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    if (std::string(v) == "all") return 0;
    return std::atoi(v);
}

// Resident memory of this process in KiB.
long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// What the picture cache holds, and how the allocator's heap stands, after a level (ZF_PLAYTHROUGH_MEMLOG).
void LogMemory(const char* when)
{
    const char* path = std::getenv("ZF_PLAYTHROUGH_MEMLOG");
    if (!path) return;
    std::ofstream out(path, std::ios::app);
    const struct mallinfo2 mi = ::mallinfo2();
    size_t cpu = 0, dev = 0;
    std::string big;
    for (const auto& [name, t] : CTextureCacher::Instance().GetTextures()) {
        const size_t bytes = size_t(t->GetWidth()) * size_t(t->GetHeight()) * 4;
        if (t->HoldsPixels()) cpu += bytes;
        if (t->HasDeviceTexture()) dev += bytes;
        if ((t->HoldsPixels() || t->HasDeviceTexture()) && bytes >= 256 * 1024)
            big += "  " + name + (t->HoldsPixels() ? " cpu" : "") + (t->HasDeviceTexture() ? " dev" : "") + " " +
                   std::to_string(bytes / 1024) + "\n";
    }
    const LargeBlockFigures blocks = GetLargeBlockFigures();
    out << when << " rss " << ResidentKiB() << " heap " << mi.arena / 1024 << " inuse " << mi.uordblks / 1024
        << " free " << mi.fordblks / 1024 << " mmap " << mi.hblkhd / 1024 << " large " << blocks.live_bytes / 1024
        << " spare " << blocks.spare_bytes / 1024 << " textures cpu " << cpu / 1024
        << " dev " << dev / 1024 << " count " << CTextureCacher::Instance().GetCount() << '\n' << big;
}

constexpr int kEpochs = 7;
// A casual player's pause before each chain, once the field is at rest: the level checker's, so that
// both play at one pace.
constexpr int kThinkMs = playthrough::kFittedThinkMs;
// The pause a run takes when ZF_PLAYTHROUGH_THINK_MS does not say: the casual one, except where the
// build asks for none (ZF_PLAYTHROUGH_QUICK, the sanitizer build: the same scenes, levels and
// purchases in fewer frames, while the plain build holds the episode at the casual pace).
#ifdef ZF_PLAYTHROUGH_QUICK
constexpr int kDefaultThinkMs = 0;
#else
constexpr int kDefaultThinkMs = kThinkMs;
#endif

class AutoPlayer {
public:
    AutoPlayer(std::string raw, int episodes, int levels, int think_ms)
        : _raw(std::move(raw)), _episodes(episodes), _levels(levels)
    {
        _chains.SetRestFrames(think_ms / 16);
        _chains.ThinkAtRest();
        _chains.PickAtRandom(1);
    }

    void operator()(AScene& scene)
    {
        if (_shot_frames > 0) --_shot_frames;
        const bool entered = scene.GetAlias() != _scene;
        if (_frames_seen == 0) NoteDisplay();
        _scene = scene.GetAlias();
        NoteResidentMemory(entered);
        // The renderer fills and shows the pixels of a screenshot's frames and, on a display, of the
        // frame just before each memory sample, so that the samples hold what showing frames costs
        // (the window's pixels, the renderer's and the display connection's buffers).
        g_rasterise = _always_rasterise || _shot_frames > 0 ||
                      (_on_display && _frames_since_sample >= kSampleFrames - kDrawnBeforeSample);
        if (_scene == "Menu" || _scene == "Selector") {
            if (entered && _scene == "Menu") _intent = NextMenuIntent();
            _menu.Drive(scene, _intent);
            return;
        }
        if (_hand.Step()) return;
        if (_wait > 0) {
            --_wait;
            return;
        }
        if (_scene == "City") InCity();
        else if (_scene == "Game") InGame();
    }

private:
    // The resident memory in each scene, taken every kSampleFrames frames (half a second), and the real time from the
    // last frame of one scene to the first of the next: a new most of either goes to the record.
    void NoteResidentMemory(bool entered)
    {
        const auto now = std::chrono::steady_clock::now();
        if (entered && _frames_seen > 0) {
            const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now - _last_frame).count());
            LogMemory(("enter " + _scene + " after " + std::to_string(ms) + " ms").c_str());
            long& slowest = _slowest_entry_ms[_scene];
            if (ms > slowest) {
                slowest = ms;
                std::ofstream(_raw, std::ios::app) << "enter " << _scene << ' ' << ms << '\n';
            }
        }
        _last_frame = now;
        ++_frames_seen;
        if (!entered && ++_frames_since_sample < kSampleFrames) return;
        _frames_since_sample = 0;
        const long kib = ResidentKiB();
        long& peak = _scene_peaks[_scene];
        if (kib <= peak) return;
        peak = kib;
        std::ofstream(_raw, std::ios::app) << "scene " << _scene << ' ' << kib << '\n';
    }

    // What the memory is measured on: the video driver, the display's and the window's sizes, full
    // screen or not, the renderer.
    void NoteDisplay()
    {
        IEnginePlatform* platform = EnginePlatform();
        SDL_Window* window = platform ? platform->GetWindow() : nullptr;
        SDL_DisplayMode mode{};
        int w = 0, h = 0;
        if (window) SDL_GetWindowSize(window, &w, &h);
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) mode.w = mode.h = 0;
        SDL_RendererInfo info{};
        const bool software = !platform || !platform->GetDevice() || SDL_GetRendererInfo(platform->GetDevice(), &info) != 0 ||
                              (info.flags & SDL_RENDERER_SOFTWARE);
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool full = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
        std::ofstream(_raw, std::ios::app)
            << "display " << (driver ? driver : "none") << (_on_display ? " xvfb " : " none ")
            << mode.w << ' ' << mode.h << ' ' << w << ' ' << h << (full ? " full " : " window ")
            << (software ? "software" : "accelerated") << '\n';
    }

    MenuIntent NextMenuIntent()
    {
        if (_done) return kQuit;
        // After a game won, the next one (the soak run).
        if (_won) {
            _won = false;
            return kNewGame;
        }
        return kPlay;
    }

    // A screenshot of this frame, filled in by the renderer; its name goes to the record.
    void Shoot(const std::string& name)
    {
        if (!_shots) return;
        g_rasterise = true;
        _shot_frames = 3;
        PushKey(SDL_SCANCODE_PRINTSCREEN);
        std::ofstream(_raw, std::ios::app) << "shot " << name << '\n';
    }

    void Write(const std::string& key, std::initializer_list<long> values)
    {
        std::ofstream out(_raw, std::ios::app);
        out << key;
        for (long v : values) out << ' ' << v;
        out << '\n';
    }
    [[noreturn]] void Fail(const std::string& reason)
    {
        std::ofstream(_raw, std::ios::app) << "fail " << reason << '\n';
        std::fflush(nullptr);
        std::_Exit(3);
    }

    void InGame()
    {
        CGameScene& game = GetGameScene();
        if (game.GetState() == gssHintShown && !_dragging) {
            PushKey(SDL_SCANCODE_RETURN);
            _wait = 2;
            return;
        }
        if (game.GetGameOverDialog().IsShown()) Fail("the lives ran out in episode " + std::to_string(g_User.GetEpisode() + 1));
        if (AnswerLevelEnd(game)) return;
        if (_done) {
            // Done: the player leaves at the next level for the menu, and quits there.
            if (_leaving == 0 && !_in_level) _leaving = 1;
            if (_leaving > 0) LeaveGame(game);
            return;
        }
        if (game.GetCrossState() == gcsDie && !_died) {
            _died = true;
            ++_deaths;
        }
        if (game.GetCrossState() != gcsDie) _died = false;
        if ((game.GetCrossState() == gcsLevelFinish || game.GetCrossState() == gcsBonusFinish) && !_finished) {
            _finished = true;
            _time_left = game.IsBonusLevel() ? 0 : g_GameTimer.GetRemainingSeconds();
        }
        if (game.GetState() != gssPlaying || game.GetResult() != srRunning) {
            _dragging = false;
            return;
        }
        if (!_in_level) StartLevel(game);
        if (_dragging) {
            _dragging = _chains.Step(game);
            return;
        }
        if (!_bonus && _level == kShotLevel && !_level_shot && _chains.GetChainsStarted() - _chains_at_start >= kShotChains &&
            game.GetField().IsIdle()) {
            _level_shot = true;
            Shoot("episode" + std::to_string(_episode + 1));
            return;
        }
        if (FireBonus(game)) return;
        _dragging = _chains.Step(game);
    }

    // A bonus charged to its full strength is fired, as the game's hint asks a player to (the sand clock
    // once the time runs short): held, a complete bonus is no longer dealt and a plain kind takes its
    // place, so a player who never fires meets more plain kinds and fewer chains as the game goes on.
    // One that waits for a cell goes on a ball of the tiles left that it can take, picked at random (the
    // clover: its kind, then its place).
    bool FireBonus(CGameScene& game)
    {
        CGameField& field = game.GetField();
        if (game.IsBonusLevel() || !field.IsQuiet() || field.IsRefillPending() || field.IsGoalReached()) return false;
        CBonusPanel& panel = game.GetBonusPanel();
        if (field.IsBonusArmed()) {
            // Balls on the tiles left first; any ball it takes when none of those does.
            std::vector<int> cells[2];
            for (int cell = 0; cell < g_LevelCfg.GetCellCount(); ++cell)
                if (field.GetBalls().HasBall(cell) &&
                    field.GetBonusController().CanApply(field.GetSelectedBonus(), field.GetBonusGradesLeft(), cell))
                    cells[field.GetTiles().HasLayersLeft(cell) ? 0 : 1].push_back(cell);
            const std::vector<int>& aim = cells[0].empty() ? cells[1] : cells[0];
            float x = 0.0f, y = 0.0f;
            if (aim.empty() || ++_fire_clicks > kMostFireClicks ||
                !g_LevelCfg.CellToScreenCenter(aim[_aim() % aim.size()], x, y)) {
                // Given back, it waits for the next level.
                _kept_bonuses.insert(field.GetSelectedBonus());
                panel.CancelSelection();
                _fire_clicks = 0;
                return true;
            }
            _hand.Click(x, y);
            _wait = 4;
            return true;
        }
        _fire_clicks = 0;
        if (!field.IsIdle()) return false;
        const std::vector<BonusPanelRow>& rows = GetBonusPanelRows();
        for (size_t row = 0; row < rows.size(); ++row) {
            const CBonusPanel::RowState& state = panel.GetRowState(int(row));
            if (!state.available || !state.active || state.grade < kFullGrade) continue;
            if (_kept_bonuses.count(rows[row].bonus_kind)) continue;
            // The sand clock is kept for when the time runs short.
            if (rows[row].bonus_kind == bkSandClock && ClockShareLeft() >= kSandClockShare) continue;
            Write("fire", {_episode, _level, rows[row].credit_type});
            _hand.ClickOn(panel, rows[row].glow);
            _wait = 4;
            return true;
        }
        return false;
    }

    static float ClockShareLeft()
    {
        const float span = g_GameTimer.GetStartPos() - g_GameTimer.GetMinPos();
        return span > 0.0f ? (g_GameTimer.GetPos() - g_GameTimer.GetMinPos()) / span : 1.0f;
    }

    void StartLevel(CGameScene& game)
    {
        _in_level = true;
        _kept_bonuses.clear();
        _finished = false;
        _deaths = 0;
        _bonus = game.IsBonusLevel();
        _episode = g_User.GetEpisode();
        _level = _bonus ? g_User.GetBonusLevel() : g_User.GetLevel();
        _score_at_start = g_User.GetScore();
        _chains_at_start = _chains.GetChainsStarted();
        _level_shot = false;
        // The first level past the episodes to play ends the run.
        if (!_bonus && _episodes > 0 && _episode >= _episodes) {
            _done = true;
            _in_level = false;
        }
    }

    // The level's end: its figures once, then the dialogs answered as a player does.
    bool AnswerLevelEnd(CGameScene& game)
    {
        const auto [dialog, id] = LevelEndAnswer(game, true);
        if (!dialog) return false;
        if (_in_level) LevelWon();
        _hand.ClickOn(*dialog, id);
        _wait = 6;
        return true;
    }

    void LevelWon()
    {
        _in_level = false;
        ++_played;
        Write(_bonus ? "bonus" : "level",
              {_episode, _level, _time_left, g_User.GetScore() - _score_at_start,
               g_User.GetScore(), g_User.GetCollectAmount(1), g_User.GetCollectAmount(2), g_User.GetCollectAmount(3),
               g_User.GetTitleIndex(), _deaths, g_User.GetLives(), ResidentKiB()});
        // Where the level's resources came from: its chains, and its clock bonus, still to be credited.
        const LevelRecord& record = GetGameScene().GetField().GetLevelRecord();
        const auto chains = [&record](int type) {
            const auto it = record.collect.find(type);
            return long(it == record.collect.end() ? 0 : it->second);
        };
        Write("gain", {chains(1), chains(2), chains(3), record.bonus_res_type, record.bonus_res_amount});
        LogMemory(("level " + std::to_string(_played)).c_str());
        if (_levels > 0 && _played >= _levels) _done = true;
    }

    void LeaveGame(CGameScene& game)
    {
        CPauseDialog& pause = game.GetPauseDialog();
        if (_leaving == 1 && game.GetState() == gssPlaying && game.GetField().IsIdle()) {
            PushKey(SDL_SCANCODE_ESCAPE);
            _leaving = 2;
        } else if (_leaving == 2 && game.GetState() == gssPaused) {
            _hand.ClickOn(pause, "ID_MENU");
            _leaving = 3;
        } else if (_leaving == 3 && pause.GetLeaveDialog().IsShown()) {
            _hand.ClickOn(pause.GetLeaveDialog(), "ID_LEAVE");
            _leaving = 4;
        }
        _wait = 6;
    }

    void InCity()
    {
        CCityScene& city = GetCityScene();
        const int epoch = city.GetCity().IsAllComplete() ? kEpochs : city.GetCity().GetCurrentEpoch();
        if (epoch != _epoch) {
            // An epoch was built: when, and with what left over.
            Write("epoch", {_epoch, _played, g_User.GetCollectAmount(1), g_User.GetCollectAmount(2),
                            g_User.GetCollectAmount(3)});
            if (epoch > _epoch) _city_shot = _epoch + 1;
            _epoch = epoch;
        }
        // The epoch just built, once its last construction stands and the fireworks are up.
        if (_city_shot > 0 && !city.GetView().IsBuildAnimationRunning() && !city.GetShopPanel().IsShown() &&
            city.GetSalute()._bursts >= 2) {
            Shoot("epoch" + std::to_string(_city_shot));
            _city_shot = 0;
        }
        if (city.GetGameWonDialog().IsShown() && !_won) {
            _won = true;
            Write("won", {_played, g_User.GetScore(), g_User.GetTitleIndex()});
            if (_levels == 0 || _played >= _levels) _done = true;
        }
        if (city.GetGameCompleteDialog().IsShown())
            Fail("the last level was played with the city unfinished (epoch " + std::to_string(_epoch + 1) + ")");
        if (city.GetState() == cssShop && !GetHintsManager().IsActive() && Buy(city)) {
            _wait = 8;
            return;
        }
        if (LeaveCity(_hand)) _wait = 8;
    }

    // Clicks the first construction the player can pay for, turning the shop's pages to it.
    bool Buy(CCityScene& city)
    {
        CShopPanel& shop = city.GetShopPanel();
        if (!shop.IsShown()) return false;
        const std::vector<ShopItem>& items = shop.GetItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].state != sisAffordable) continue;
            if (TurnShopTo(_hand, shop, i)) return true;
            if (items[i].button_id.empty()) return false;
            long price[4] = {};
            for (const auto& [type, amount] : GetConstructionRes().GetConstructionPrice(items[i].construct_id, items[i].level))
                if (type >= 1 && type <= 3) price[type] = amount;
            Write("buy", {_epoch, _played, items[i].construct_id, items[i].level, price[1], price[2], price[3]});
            _hand.ClickOn(shop, items[i].button_id.c_str());
            return true;
        }
        return false;
    }

    static constexpr int kSampleFrames = 30;
    static constexpr int kDrawnBeforeSample = 1;
    static constexpr int kShotLevel = 4;    // the fifth level of an episode
    static constexpr int kShotChains = 12;  // chains made before its shot
    static constexpr int kFullGrade = 4;
    static constexpr float kSandClockShare = 0.25f;   // the share of the clock below which the sand clock is fired
    static constexpr int kMostFireClicks = 4;   // clicks of one armed bonus before it is given back

    std::string _raw;
    bool _shots = std::getenv("ZF_PLAYTHROUGH_SHOTS") != nullptr;
    bool _always_rasterise = EnvInt("ZF_PLAYTHROUGH_DRAW", 0) != 0;
    bool _on_display = OnDisplay();
    int _shot_frames = 0;
    int _chains_at_start = 0;
    bool _level_shot = false;
    int _city_shot = 0;
    int _episodes;
    int _levels;
    MenuHand _menu;
    MenuIntent _intent = kPlay;
    MouseHand _hand;
    zftest::GameAutoPlayer _chains{[this](const zftest::AutoMouse& m) { _hand.Push(m); }};
    std::mt19937 _aim{2};   // where an armed bonus goes
    int _fire_clicks = 0;
    std::set<int> _kept_bonuses;   // bonus kinds given back in this level
    std::string _scene;
    std::map<std::string, long> _scene_peaks;
    std::map<std::string, long> _slowest_entry_ms;
    std::chrono::steady_clock::time_point _last_frame;
    long _frames_seen = 0;
    int _frames_since_sample = 0;
    int _wait = 0;
    bool _dragging = false;
    bool _in_level = false;
    bool _finished = false;
    bool _died = false;
    bool _bonus = false;
    bool _won = false;
    bool _done = false;
    int _leaving = 0;
    int _deaths = 0;
    int _episode = 0;
    int _level = 0;
    int _epoch = 0;
    int _played = 0;
    long _time_left = 0;
    long _score_at_start = 0;
};

// More levels than a whole game takes (seven episodes and the bonus levels of the promotions).
constexpr int kMaxLevelsPerGame = 100;
// How much the mean memory of a soak run's last hundred levels may exceed that of its levels 101 to 200.
constexpr long kSoakGrowthKiB = 64 * 1024;

TEST_F(Program, TheAutomaticPlayerWinsTheEpisodesFromANewPlayer)
{
    const int levels = EnvInt("ZF_PLAYTHROUGH_LEVELS", 0);
    // A count of levels plays on through as many games as it takes.
    const int episodes = levels > 0 ? 0 : EnvInt("ZF_PLAYTHROUGH_EPISODES", 1);
    const int minutes = EnvInt("ZF_PLAYTHROUGH_MINUTES", 20);
    const std::string raw = home() + "/playthrough.txt";
    // On a display the game starts full screen, as a player's does; ZF_PLAYTHROUGH_WINDOWED=0 or 1 says otherwise.
    const bool on_display = OnDisplay();
    const std::string screen = on_display ? std::getenv("ZF_PLAYTHROUGH_DISPLAY") : "";
    const std::string windowed = std::to_string(EnvInt("ZF_PLAYTHROUGH_WINDOWED", on_display ? 0 : 1));
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"" + windowed + "\"/></Config>");
    EXPECT_EXIT(
        {
            if (on_display) {
                pid_t server = -1;
                const int display = StartVirtualDisplay(server, screen + "x24");
                if (display < 0) {
                    std::ofstream(raw, std::ios::app) << "fail no virtual X server of " << screen << " (is Xvfb installed?)\n";
                    std::_Exit(3);
                }
                setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
                setenv("SDL_VIDEODRIVER", "x11", 1);
                setenv("ZF_IGNORE_FOCUS", "1", 1);
            }
            UseVirtualClock();
            g_rasterise = EnvInt("ZF_PLAYTHROUGH_DRAW", 0) != 0;
            SetSceneFrameObserver(AutoPlayer(raw, episodes, levels, EnvInt("ZF_PLAYTHROUGH_THINK_MS", kDefaultThinkMs)));
            RunProgram({}, {}, std::chrono::minutes(minutes));
        },
        ::testing::ExitedWithCode(0), "");
    const int think_ms = EnvInt("ZF_PLAYTHROUGH_THINK_MS", kDefaultThinkMs);
    playthrough::Run run = playthrough::ReadRun(ReadTextFile(raw), GameDataDir());
    run.clocks = playthrough::ReadClockTable(playthrough::ClockTablePath());
    if (const char* path = std::getenv("ZF_PLAYTHROUGH_RECORD")) WriteText(path, ReadTextFile(raw));
    if (const char* path = std::getenv("ZF_PLAYTHROUGH_REPORT")) WriteText(path, playthrough::FormatReport(run, think_ms));
    if (const char* folder = std::getenv("ZF_PLAYTHROUGH_SHOTS")) {
        // The program numbers its shots in the order they were taken, as the record names them.
        std::vector<std::string> shots;
        for (const auto& entry : std::filesystem::directory_iterator(UserFile("")))
            if (entry.path().extension() == ".tga") shots.push_back(entry.path().string());
        std::sort(shots.begin(), shots.end());
        ASSERT_EQ(shots.size(), run.shots.size());
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < shots.size(); ++i)
            std::filesystem::copy_file(shots[i], std::string(folder) + "/" + run.shots[i] + ".tga",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(run.failure, "");
    ASSERT_FALSE(run.levels.empty());
    if (on_display) {
        // The memory was measured as a player's display shows the game: a real window, full screen
        // over the whole display unless the run asked for a window.
        const playthrough::DisplayRow& shown = run.display;
        EXPECT_EQ(shown.driver, "x11");
        EXPECT_EQ(std::to_string(shown.width) + "x" + std::to_string(shown.height), screen);
        EXPECT_EQ(shown.full, windowed == "0");
        if (shown.full) {
            EXPECT_EQ(shown.window_width, shown.width);
            EXPECT_EQ(shown.window_height, shown.height);
        }
    }
    const std::string log = Log();
    EXPECT_EQ(log.find("Verify"), std::string::npos);
    if (levels > 0) {
        // A soak run plays on through new games: one is won in fewer than kMaxLevelsPerGame levels,
        // and a run shorter than that need not have finished one.
        EXPECT_GE(run.games_won, int(run.levels.size()) / kMaxLevelsPerGame) << "too few games won";
    } else if (episodes == 0) {
        EXPECT_GE(run.games_won, 1) << "the game was not won";
    } else {
        // Every episode played has built its epoch.
        EXPECT_GE(int(run.epochs.size()), episodes);
    }
    if (levels == 0) {
        // The clocks are set for a casual player: 19 of 20 casual runs of a level leave a tenth of the
        // clock, so over the first episode's levels a run may lose one life, not more. How much of each
        // clock is left, and when an epoch is built, vary from run to run with the fields dealt: the
        // whole game holds both to their ranges, the suite's first episode only reports them.
        const bool whole_game = episodes == 0;
        int first_episode_lives_lost = 0;
        for (const playthrough::LevelRow& r : run.levels)
            if (r.episode == 0 && !r.bonus) first_episode_lives_lost += r.deaths;
        for (const std::string& shortfall : playthrough::PaceShortfalls(run)) std::printf("note: %s\n", shortfall.c_str());
        if (whole_game) {
            EXPECT_FALSE(playthrough::TooManyOutside(run, think_ms)) << playthrough::OutsideText(run);
        } else {
            EXPECT_LE(first_episode_lives_lost, 1) << "the first episode cost more than one life";
        }
        // Each epoch is built by the end of its episode; over the whole game, within its window (one epoch
        // may miss it by up to two levels), the last third of its episode only noted.
        if (whole_game) {
            for (const std::string& failure : playthrough::EpochFailures(run)) ADD_FAILURE() << failure;
            for (const std::string& misplaced : playthrough::MisplacedEpochs(run)) std::printf("note: %s\n", misplaced.c_str());
            if (think_ms == kThinkMs)
                for (const std::string& misplaced : playthrough::MisplacedEpochs(run, playthrough::Window::kLastThird))
                    std::printf("note: %s\n", misplaced.c_str());
        } else {
            for (const int epoch : playthrough::LateEpochs(run)) ADD_FAILURE() << "epoch " << epoch + 1 << " was built after its episode";
            for (const std::string& misplaced : playthrough::MisplacedEpochs(run)) std::printf("note: %s\n", misplaced.c_str());
        }
    }
    EXPECT_TRUE(InOrder(log, {"Exit game: shutdown normally."}));
    if (levels > 0) {
        // The soak run: memory stays flat once the program has seen its levels.
        const playthrough::SoakMemory memory = playthrough::MeasureSoak(run);
        if (memory.measured) {
            EXPECT_LE(memory.last_kib - memory.settled_kib, kSoakGrowthKiB)
                << "resident memory grew from " << memory.settled_kib << " KiB to " << memory.last_kib << " KiB";
        }
    }
}

} // namespace
