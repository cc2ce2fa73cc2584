// The pointer in full screen on a real display: under a virtual X display of 1920 x 1080
// (ZF_E2E_VIDEO=x11, run by ctest's e2e_pointer_xvfb) the program runs full screen, and a hand
// outside it (xdotool) moves the system pointer to absolute places and clicks there, as tablets,
// touch screens, remote desktops and desktop automation do. It types a new player's name, clicks
// the menu's Play and the selector's button, and drags a chain through the first level's balls.
// Each place pointed at must be where the game's own pointer is, and each click must do what the
// button under it does. ZF_E2E_KEEP_SHOTS=<folder> keeps the photographs of the display.
#include "e2e_menu_driver.h"

#include "field/config/field_config.h"
#include "game/game_game.h"
#include "player/player_user.h"
#include "support/casual_chain.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <thread>

using namespace e2e;

namespace {

bool OnPath(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A hand outside the program: each action is a command (xdotool, import) run on a thread of its
// own, so that the program's frames go on while the X server delivers what it does. Before an
// action that says so, the game's pointer is compared with the place the hand pointed at.
class XdoHand {
public:
    XdoHand() = default;
    XdoHand(const XdoHand&) = delete;

    void SetReport(std::string report, std::string shots)
    {
        _report = std::move(report);
        _shots = std::move(shots);
    }

    // True while an action is under way or waiting.
    bool Step()
    {
        if (_busy->load()) return true;
        if (_settle > 0) {
            --_settle;
            return true;
        }
        if (_queue.empty()) return false;
        Action a = std::move(_queue.front());
        _queue.pop_front();
        if (!a.check.empty() && g_Mouse)
            Write("pointer " + a.check + " " + std::to_string(g_Mouse->GetX() - a.x) + " " +
                  std::to_string(g_Mouse->GetY() - a.y));
        Run(a.command);
        return true;
    }

    void ClickOn(CBaseDialog& dialog, const char* id) { ClickOn(*dialog.GetControl(id), id); }
    void ClickOn(const CBaseControl& c, const std::string& name)
    {
        const int x = int(c.GetX() + c.GetWidth() / 2), y = int(c.GetY() + c.GetHeight() / 2);
        MoveTo(x, y);
        Shot(std::to_string(++_clicks) + "-" + name);
        _queue.push_back({"xdotool mousedown 1 sleep 0.1 mouseup 1", "click-" + name, x, y});
    }
    void Type(const std::string& text) { _queue.push_back({"xdotool type --delay 60 '" + text + "'", "", 0, 0}); }
    void PressReturn() { _queue.push_back({"xdotool key Return", "", 0, 0}); }

    // Presses on the first cell, drags through the others and lets go; the display is photographed
    // half way and the game's pointer compared there.
    void Drag(const std::vector<std::pair<int, int>>& cells)
    {
        MoveTo(cells[0].first, cells[0].second);
        const size_t mid = cells.size() / 2;
        std::string first = "xdotool mousedown 1 sleep 0.15";
        for (size_t i = 1; i <= mid; ++i) first += " mousemove " + Screen(cells[i].first, cells[i].second) + " sleep 0.15";
        _queue.push_back({first, "drag-start", cells[0].first, cells[0].second});
        Shot("drag");
        std::string rest = "xdotool sleep 0.05";
        for (size_t i = mid + 1; i < cells.size(); ++i) rest += " mousemove " + Screen(cells[i].first, cells[i].second) + " sleep 0.15";
        rest += " mouseup 1";
        _queue.push_back({rest, "drag-middle", cells[mid].first, cells[mid].second});
        _queue.push_back({"true", "drag-end", cells.back().first, cells.back().second});
    }
    void Shot(const std::string& name)
    {
        if (OnPath("import")) _queue.push_back({"import -window root '" + _shots + name + ".png'", "", 0, 0});
    }
    void Command(const std::string& command) { _queue.push_back({command, "", 0, 0}); }
    void Write(const std::string& line)
    {
        std::ofstream(_report, std::ios::app) << line << "\n";
    }

private:
    struct Action {
        std::string command;
        std::string check;   // compare the game's pointer with (x, y) first, under this name
        int x, y;
    };

    void MoveTo(int x, int y) { _queue.push_back({"xdotool mousemove " + Screen(x, y), "", 0, 0}); }

    // The display's place of a point of the game's 800 x 600 screen: the screen scaled to the
    // full-screen window and centred, with bars beside it.
    static std::string Screen(int x, int y)
    {
        SDL_Window* window = SDL_GetWindowFromID(1);
        int wx = 0, wy = 0, w = 800, h = 600;
        if (window) {
            SDL_GetWindowPosition(window, &wx, &wy);
            SDL_GetWindowSize(window, &w, &h);
        }
        const double scale = std::min(w / 800.0, h / 600.0);
        const int sx = wx + int(std::lround((w - 800 * scale) / 2 + (x + 0.5) * scale));
        const int sy = wy + int(std::lround((h - 600 * scale) / 2 + (y + 0.5) * scale));
        return std::to_string(sx) + " " + std::to_string(sy);
    }

    void Run(const std::string& command)
    {
        _busy->store(true);
        std::thread([busy = _busy, command] {
            if (std::system((command + " 2>/dev/null").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
            busy->store(false);
        }).detach();
        _settle = 6;   // frames for the program to take what the X server delivered
    }

    std::deque<Action> _queue;
    std::shared_ptr<std::atomic<bool>> _busy = std::make_shared<std::atomic<bool>>(false);
    int _settle = 0;
    int _clicks = 0;
    std::string _report;
    std::string _shots;
};

// Plays the menu and the selector with the outside hand, then one chain of the first level, then
// closes the program.
class PointerPlayer {
public:
    PointerPlayer(const std::string& report, const std::string& shots)
    {
        _menu.GetHand().SetReport(report, shots);
        XdoHand& hand = _menu.GetHand();
        hand.Command("xdotool search --class Zerafine > '" + shots + "wmclass.txt'");
    }

    void operator()(AScene& scene)
    {
        XdoHand& hand = _menu.GetHand();
        if (_done) return;
        if (!_placed) {
            // Where the window lies, and whether it is full screen.
            SDL_Window* window = SDL_GetWindowFromID(1);
            int x = -1, y = -1, w = 0, h = 0;
            if (window) {
                SDL_GetWindowPosition(window, &x, &y);
                SDL_GetWindowSize(window, &w, &h);
            }
            const bool full = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            hand.Write("window " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                       std::to_string(h) + " " + std::to_string(full));
            _placed = true;
        }
        if (scene.GetAlias() == "Menu" || scene.GetAlias() == "Selector") {
            _menu.Drive(scene, kPlay);
            return;
        }
        if (scene.GetAlias() != "Game" || hand.Step()) return;
        CGameScene& game = GetGameScene();
        if (_chain_score >= 0) {
            // The chain is let go: once the field took it, the score tells.
            if (g_User.GetScore() > _chain_score || ++_waited > 300) {
                hand.Write("chain " + std::to_string(_chain_score) + " " + std::to_string(g_User.GetScore()));
                _done = true;
                PushQuit();
            }
            return;
        }
        if (game.GetState() == gssHintShown) {
            hand.PressReturn();
            return;
        }
        CGameField& field = game.GetField();
        if (game.GetState() != gssPlaying || !field.IsIdle() || field.GetAppearer().IsRunning()) return;
        std::vector<MoveCell> longest;
        for (std::vector<MoveCell>& path : zftest::PossibleChains(field))
            if (path.size() > longest.size()) longest = std::move(path);
        if (longest.empty()) return;
        std::vector<std::pair<int, int>> cells;
        for (const MoveCell& c : longest) {
            float x = 0, y = 0;
            if (!g_LevelCfg.CellToScreenCenter(c.cell, x, y)) return;
            cells.emplace_back(int(x), int(y));
        }
        hand.Write("cells " + std::to_string(cells.size()));
        hand.Drag(cells);
        _chain_score = g_User.GetScore();
    }

private:
    MenuHandOf<XdoHand> _menu;
    bool _placed = false;
    int _chain_score = -1;
    int _waited = 0;
    bool _done = false;
};

// Opens the options, clicks the right arrow of the mouse speed, then Back, with the outside hand;
// reports the speed before and after and whether Back closed the dialog, then closes the program.
class OptionsPlayer {
public:
    OptionsPlayer(const std::string& report, const std::string& shots) { _menu.GetHand().SetReport(report, shots); }

    void operator()(AScene& scene)
    {
        XdoHand& hand = _menu.GetHand();
        if (_done || scene.GetAlias() != "Menu") return;
        CMenuScene& menu = GetMenuScene();
        if (hand.Step()) return;
        if (_wait > 0) {
            --_wait;
            return;
        }
        _wait = 30;   // a player looks before each click
        switch (_step) {
        case 0:   // the name, then the options
            if (menu.GetState() == msFirstUser) {
                hand.Type("Ann");
                hand.PressReturn();
            } else if (menu.GetState() == msDefault) {
                hand.ClickOn(menu.GetMainDialog(), "ID_OPTIONS");
                ++_step;
            }
            return;
        case 1:   // one click on the speed's right arrow
            if (menu.GetState() != msOptions) return;
            _speed = g_Mouse->GetSensitivity();
            hand.ClickOn(*Bar(menu).GetButton(1), "ID_MOUSE-more");
            ++_step;
            return;
        case 2:   // then Back
            hand.Write("speed " + std::to_string(_speed) + " " + std::to_string(g_Mouse->GetSensitivity()));
            hand.ClickOn(menu.GetOptionsDialog(), "ID_BACK");
            ++_step;
            return;
        default:  // closed, or still open after a good look
            if (menu.GetState() != msDefault && ++_looks < 10) return;
            hand.Write("closed " + std::to_string(menu.GetState() == msDefault));
            _done = true;
            PushQuit();
        }
    }

private:
    static CMenuTrackBar& Bar(CMenuScene& menu)
    {
        return dynamic_cast<CMenuTrackBar&>(*menu.GetOptionsDialog().GetControl("ID_MOUSE"));
    }

    MenuHandOf<XdoHand> _menu;
    int _step = 0;
    int _wait = 30;
    int _looks = 0;
    int _speed = -1;
    bool _done = false;
};

// In the menu, the hand puts the pointer near the middle of the screen, then moves the mouse sideways
// in 60 small steps; "moved": how far the game's pointer went, along and across; "desktop": where
// the desktop's pointer stands then, from the game's pointer.
class SmallStepsPlayer {
public:
    SmallStepsPlayer(const std::string& report, const std::string& shots, int step) : _step(step)
    {
        _hand.SetReport(report, shots);
    }

    void operator()(AScene& scene)
    {
        if (_done || scene.GetAlias() != "Menu" || GetMenuScene().GetState() != msDefault || _hand.Step()) return;
        if (_wait > 0) {
            --_wait;
            return;
        }
        _wait = 30;
        switch (_phase++) {
        case 0:
            // A game pixel whose top edge falls inside a display pixel (538 / 1.8 = 298.9).
            _hand.Command("xdotool mousemove 963 538");
            return;
        case 1: {
            _x = g_Mouse->GetX();
            _y = g_Mouse->GetY();
            std::string steps = "xdotool";
            for (int i = 0; i < 60; ++i) steps += " mousemove_relative " + std::to_string(_step) + " 0 sleep 0.03";
            _hand.Command(steps);
            return;
        }
        default:
            _hand.Write("moved " + std::to_string(g_Mouse->GetX() - _x) + " " + std::to_string(g_Mouse->GetY() - _y));
            // Where the desktop's pointer stands, from the game's pointer.
            if (IPointerScreen* screen = CMouse::Instance().GetScreen(); screen && screen->GetSystemPointer(_x, _y))
                _hand.Write("desktop " + std::to_string(_x - g_Mouse->GetX()) + " " + std::to_string(_y - g_Mouse->GetY()));
            _done = true;
            PushQuit();
        }
    }

private:
    int _step;
    XdoHand _hand;
    int _phase = 0;
    int _wait = 30;
    int _x = 0, _y = 0;
    bool _done = false;
};

// Every "pointer NAME DX DY" line of a report: the game's pointer stood within a pixel of where the
// hand pointed.
void ExpectThePointerWhereTheHandPointed(const std::string& report)
{
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pointer ", 0) != 0) continue;
        std::istringstream words(line.substr(8));
        std::string name;
        int dx = 99, dy = 99;
        words >> name >> dx >> dy;
        EXPECT_LE(std::abs(dx), 1) << line;
        EXPECT_LE(std::abs(dy), 1) << line;
    }
}

// With ZF_E2E_KEEP_SHOTS=<folder>, the run's pictures (and the one named file) are kept there.
void KeepShots(const std::string& from, const std::string& prefix, const std::string& also)
{
    const char* keep = std::getenv("ZF_E2E_KEEP_SHOTS");
    if (!keep) return;
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.path().extension() == ".png" || (!also.empty() && entry.path().filename() == also))
            std::filesystem::copy_file(entry.path(), std::string(keep) + "/" + prefix + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
}

} // namespace

// A settings file without a mouse speed reads the options' 13: the mouse's movement is the game's
// own in full screen. A pointer that says where it points still reaches every button: the options,
// the speed's arrow (one step faster) and Back, which closes the dialog.
TEST_F(Program, AbsolutePointerStillPointsAfterASpeedChangeInFullScreen)
{
    const char* video = std::getenv("ZF_E2E_VIDEO");
    if (!video || std::string(video) != "x11" || !OnPath("xdotool"))
        GTEST_SKIP() << "needs a virtual X display and xdotool (ctest e2e_pointer_xvfb)";
    setenv("SDL_VIDEODRIVER", video, 1);
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\"/></Config>");
    const std::string report = home() + "/options.txt";
    const std::string shots = home() + "/";
    std::filesystem::remove(report);
    EXPECT_EXIT(
        {
            auto player = std::make_shared<OptionsPlayer>(report, shots);
            SetSceneFrameObserver([player](AScene& scene) { (*player)(scene); });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    auto r = ReadReport(report);
    ASSERT_EQ(r["speed"].size(), 1u) << ReadTextFile(report) << Log();
    EXPECT_EQ(r["speed"][0], (std::vector<int>{13, 14}));
    ASSERT_EQ(r["closed"].size(), 1u) << ReadTextFile(report);
    EXPECT_EQ(r["closed"][0], std::vector<int>{1}) << "Back did not close the options";
    ExpectThePointerWhereTheHandPointed(report);
    KeepShots(home(), "options-", "");
}

TEST_F(Program, AbsolutePointerMovesAndClicksReachTheirButtonsInFullScreen)
{
    const char* video = std::getenv("ZF_E2E_VIDEO");
    if (!video || std::string(video) != "x11" || !OnPath("xdotool"))
        GTEST_SKIP() << "needs a virtual X display and xdotool (ctest e2e_pointer_xvfb)";
    setenv("SDL_VIDEODRIVER", video, 1);
    // Full screen at the settings' own mouse speed: the game's pointer is the system's.
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" sensitivity=\"15\"/></Config>");
    const std::string report = home() + "/pointer.txt";
    const std::string shots = home() + "/";
    std::filesystem::remove(report);
    EXPECT_EXIT(
        {
            auto player = std::make_shared<PointerPlayer>(report, shots);
            SetSceneFrameObserver([player](AScene& scene) { (*player)(scene); });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    auto r = ReadReport(report);
    // The game's pointer was where the hand pointed, to the pixel of the game's screen, at every
    // button and along the chain.
    for (const char* at : {"pointer"}) ASSERT_GE(r[at].size(), 5u) << ReadTextFile(report) << log;
    ExpectThePointerWhereTheHandPointed(report);
    // The clicks did what their buttons do: the name was taken, Play led to the selector and the
    // selector to the first level; the chain scored.
    EXPECT_TRUE(InOrder(log, {"Entering MENU loop...", "Start cross-state: crsToFirstUser", "Initializing level 1 in episode 1...",
                              "Exit game: shutdown by user break."}))
        << log;
    ASSERT_EQ(r["chain"].size(), 1u) << ReadTextFile(report);
    EXPECT_GT(r["chain"][0][1], r["chain"][0][0]) << "the chain scored";
    // Full screen over the whole display; the desktop finds the window by the class its launcher names.
    ASSERT_EQ(r["window"].size(), 1u);
    EXPECT_EQ(r["window"][0], (std::vector<int>{0, 0, 1920, 1080, 1}));
    EXPECT_FALSE(ReadTextFile(shots + "wmclass.txt").empty()) << "no window of class Zerafine";
    KeepShots(home(), "pointer-", "pointer.txt");
}

// The hand moves the mouse sideways in small steps, in full screen: at the desktop's speed and at
// speeds of the game's own the pointer goes its share of the hand's movement (the display's pixels
// are 1.8 of the game's), not up or down, and the desktop's pointer ends under the game's.
TEST_F(Program, RelativePointerMovesItsShareOfSmallSideSteps)
{
    const char* video = std::getenv("ZF_E2E_VIDEO");
    if (!video || std::string(video) != "x11" || !OnPath("xdotool"))
        GTEST_SKIP() << "needs a virtual X display and xdotool (ctest e2e_pointer_xvfb)";
    setenv("SDL_VIDEODRIVER", video, 1);
    const struct { int speed, step; } cases[] = {{kSystemMouseSpeed, 2}, {5, 2}, {5, 3}, {20, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", steps of " + std::to_string(c.step) + " px");
        WriteText(UserFile("Config.xml"),
                  "<Config><Options no_logo=\"1\" sensitivity=\"" + std::to_string(c.speed) + "\"/></Config>");
        WriteText(UserFile("Profiles.xml"), "<Profiles active_user=\"Ann\"><Profile name=\"Ann\"/></Profiles>");
        // A report of its own for each run (the child of a later run passes the earlier ones again).
        const std::string report = home() + "/steps" + std::to_string(c.speed) + "-" + std::to_string(c.step) + ".txt";
        EXPECT_EXIT(
            {
                auto player = std::make_shared<SmallStepsPlayer>(report, home() + "/", c.step);
                SetSceneFrameObserver([player](AScene& scene) { (*player)(scene); });
                RunProgram({}, {});
            },
            ::testing::ExitedWithCode(0), "");
        auto r = ReadReport(report);
        ASSERT_EQ(r["moved"].size(), 1u) << ReadTextFile(report) << Log();
        const double share = (c.speed == kSystemMouseSpeed ? 1.0 : c.speed / 10.0) * 60 * c.step / 1.8;
        // On a busy machine the display may lose a step of the hand or two, never gain one.
        EXPECT_NEAR(r["moved"][0][0], share, 3.0) << "along";
        EXPECT_EQ(r["moved"][0][1], 0) << "across";
        ASSERT_EQ(r["desktop"].size(), 1u) << ReadTextFile(report);
        EXPECT_EQ(r["desktop"][0], (std::vector<int>{0, 0})) << "the desktop's pointer is off the game's";
    }
}
