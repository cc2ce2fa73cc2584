// What a player meets in a level around its bubbles and its clock, in whole-program runs on a
// virtual clock: a drag begun while the bubble that says how to drag is open makes its chain and
// closes the bubble, however long the bubble has been up, and so does one begun on a ball beside
// the bubble's tail; and a level won after a Continue and a
// lost life shows and files the time its winning try took on the level's clock.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "field/timebar/field_timer.h"
#include "game/game_game.h"
#include "game/game_hints.h"
#include "player/player_hiscores.h"
#include "player/player_user.h"
#include "support/casual_chain.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <utility>

namespace {

using namespace e2e;

void Write(const std::string& report, const char* key, std::initializer_list<int> values)
{
    std::ofstream out(report, std::ios::app);
    out << key;
    for (int v : values) out << ' ' << v;
    out << '\n';
}

// Ann's saved game before the second level of the first episode, without the tutorial's bubbles;
// `chained`: she has made a chain before (else the bubble that says how to drag still comes up).
std::string AnnBeforeTheSecondLevel(bool chained)
{
    return std::string("<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\" pass_smart_test=\"") +
           (chained ? "1" : "0") +
           "\"><Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"0\" "
           "bonus_level=\"-1\"><Resources><Base lives=\"3\" score=\"0\"/></Resources></Game></Profile></Profiles>";
}

// Runs the program to its end on a virtual clock, the player acting between its frames.
void RunOnAVirtualClock(const SceneFrameObserver& player)
{
    EXPECT_EXIT(
        {
            UseVirtualClock();
            SetSceneFrameObserver(player);
            RunProgram({}, {}, std::chrono::minutes(4));
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------
// A drag under the bubble

// The player waits for the bubble that says how to drag and lets it stand for `frames`; then drags
// the longest chain the field offers through it, one cell a frame, and writes what the press met
// ("pressed": the bubble up, its id) and what came of the drag once the field is at rest again
// ("after": the bubble up, chains made, the first chain passed).
class DragUnderTheBubble {
public:
    DragUnderTheBubble(std::string report, int frames) : _report(std::move(report)), _frames(frames) {}

    void operator()(AScene& scene)
    {
        if (scene.GetAlias() != "Game") {
            _menu.Drive(scene, kPlay);
            return;
        }
        CGameScene& game = GetGameScene();
        CHintsManager& hints = GetHintsManager();
        if (_hand.Step()) return;
        switch (_phase) {
        case 0:   // the bubble comes up and stands
            if (game.GetState() != gssHintShown || hints.GetActiveId() != CHintsManager::kMoveHint) return;
            if (++_shown < _frames) return;
            for (const std::vector<MoveCell>& chain : zftest::PossibleChains(game.GetField()))
                if (chain.size() > _chain.size()) _chain = chain;
            if (_chain.empty()) return;
            _phase = 1;
            return;
        case 1: {   // over the first ball, press, through the rest, release
            zftest::AutoMouse m;
            const size_t at = std::min(_step > 0 ? size_t(_step - 1) : 0, _chain.size() - 1);
            g_LevelCfg.CellToScreenCenter(_chain[at].cell, m.x, m.y);
            m.left_down = _step > 0 && _step <= int(_chain.size());
            if (_step == 1) Write(_report, "pressed", {hints.IsActive() ? 1 : 0, hints.GetActiveId()});
            _hand.Push(m);
            if (++_step > int(_chain.size()) + 1) _phase = 2;
            return;
        }
        case 2:   // the field comes to rest
            if (++_settle < 120 && !(game.GetState() == gssPlaying && game.GetField().IsIdle() && _settle > 30)) return;
            Write(_report, "after", {hints.IsActive() ? 1 : 0, game.GetField().GetLevelRecord().n_chains,
                                     g_User.Settings().pass_smart_test ? 1 : 0});
            PushQuit();
            _phase = 3;
            return;
        default:
            return;
        }
    }

private:
    std::string _report;
    int _frames;
    MenuHand _menu;
    MouseHand _hand;
    std::vector<MoveCell> _chain;
    int _phase = 0;
    int _shown = 0;
    int _step = 0;
    int _settle = 0;
};

// The bubble says "Hold the mouse button and drag": a drag begun under it does what it says, at
// once after the bubble came up as much as long after, and the bubble is gone.
TEST_F(Program, ADragUnderTheBubbleThatTeachesItMakesItsChainAndClosesTheBubble)
{
    for (const int frames : {5, 60, 600}) {
        SCOPED_TRACE("the bubble stood " + std::to_string(frames) + " frames");
        const std::string report = home() + "/drag" + std::to_string(frames) + ".txt";
        WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
        WriteText(UserFile("Profiles.xml"), AnnBeforeTheSecondLevel(false));
        RunOnAVirtualClock(DragUnderTheBubble(report, frames));
        const auto seen = ReadReport(report);
        ASSERT_EQ(seen.count("pressed"), 1u) << Log();
        ASSERT_EQ(seen.count("after"), 1u) << Log();
        EXPECT_EQ(seen.at("pressed")[0], (std::vector<int>{1, CHintsManager::kMoveHint})) << "the press met the bubble";
        EXPECT_EQ(seen.at("after")[0], (std::vector<int>{0, 1, 1})) << "bubble up, chains, first chain passed";
    }
}

// ---------------------------------------------------------------------------------------------
// A press beside the bubble's tail

// Whether the point lies on one of the bubble's controls (its panel, text, button or tail).
bool OnTheBubble(const CHintDialog& bubble, float x, float y)
{
    for (const CBaseControlPtr& c : bubble.GetControls())
        if (x >= c->GetX() && x < c->GetX() + c->GetWidth() && y >= c->GetY() && y < c->GetY() + c->GetHeight()) return true;
    return false;
}

// The player lets the bubble that says how to drag stand until it is read, then presses on a ball
// that lies inside the bubble's outer box but beside all it draws (the field to the side of its
// tail), and drags a chain from there. "pressed": the bubble up, the press inside its outer box;
// "after" (the field at rest again): the bubble up, chains made. "none": the field offered no
// chain to begin there.
class PressBesideTheTail {
public:
    explicit PressBesideTheTail(std::string report) : _report(std::move(report)) {}

    void operator()(AScene& scene)
    {
        if (scene.GetAlias() != "Game") {
            _menu.Drive(scene, kPlay);
            return;
        }
        CGameScene& game = GetGameScene();
        CHintsManager& hints = GetHintsManager();
        switch (_phase) {
        case 0:   // the bubble comes up and stands long enough to be read
            if (game.GetState() != gssHintShown || hints.GetActiveId() != CHintsManager::kMoveHint) return;
            if (++_shown < 200) return;
            if (!FindAPressBesideTheTail(game, *BubbleOf(hints, CHintsManager::kMoveHint))) {
                Write(_report, "none", {});
                PushQuit();
                _phase = 3;
                return;
            }
            _phase = 1;
            return;
        case 1: {   // onto the ball, press, through the rest, release
            zftest::AutoMouse m{_press.first, _press.second, _step > 0 && _step <= int(_chain.size())};
            if (_step > 1 && _step <= int(_chain.size()) + 1)
                g_LevelCfg.CellToScreenCenter(_chain[size_t(std::min(_step, int(_chain.size())) - 1)].cell, m.x, m.y);
            if (_step == 1) {
                float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
                BubbleOf(hints, CHintsManager::kMoveHint)->GetBounds(left, top, right, bottom);
                const bool in_box = m.x >= left && m.x < right && m.y >= top && m.y < bottom;
                Write(_report, "pressed", {hints.IsActive() ? 1 : 0, in_box ? 1 : 0});
            }
            _hand.Push(m);
            if (++_step > int(_chain.size()) + 1) _phase = 2;
            return;
        }
        case 2:   // the field comes to rest
            if (++_settle < 120 && !(game.GetState() == gssPlaying && game.GetField().IsIdle() && _settle > 30)) return;
            Write(_report, "after", {hints.IsActive() ? 1 : 0, game.GetField().GetLevelRecord().n_chains});
            PushQuit();
            _phase = 3;
            return;
        default:
            return;
        }
    }

private:
    static const CHintDialog* BubbleOf(const CHintsManager& hints, int id)
    {
        for (const HintRecord& h : hints.GetHints())
            if (h.id == id) return h.dialog.get();
        return nullptr;
    }
    // A chain whose first ball can be pressed inside the bubble's outer box, off everything it
    // draws; the chain and the point are kept.
    bool FindAPressBesideTheTail(CGameScene& game, const CHintDialog& bubble)
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        bubble.GetBounds(left, top, right, bottom);
        for (std::vector<MoveCell> chain : zftest::PossibleChains(game.GetField()))
            for (int end = 0; end < 2; ++end) {
                if (end == 1) std::reverse(chain.begin(), chain.end());
                float cx = 0.0f, cy = 0.0f;
                g_LevelCfg.CellToScreenCenter(chain.front().cell, cx, cy);
                for (float dy = -15.0f; dy <= 15.0f; dy += 3.0f)
                    for (float dx = -15.0f; dx <= 15.0f; dx += 3.0f) {
                        const float x = cx + dx, y = cy + dy;
                        if (x < left || x >= right || y < top || y >= bottom || OnTheBubble(bubble, x, y) ||
                            g_LevelCfg.PosToCell(x, y) != chain.front().cell)
                            continue;
                        _chain = chain;
                        _press = {x, y};
                        return true;
                    }
            }
        return false;
    }

    std::string _report;
    MenuHand _menu;
    MouseHand _hand;
    std::vector<MoveCell> _chain;
    std::pair<float, float> _press;
    int _phase = 0;
    int _shown = 0;
    int _step = 0;
    int _settle = 0;
};

// The bubble's tail reaches into the field: a press on a ball beside the tail, inside the box
// around the bubble but off its panel and button, is the player's move. It makes its chain, and
// the bubble, read by then, is gone.
TEST_F(Program, APressOnABallBesideABubblesTailMakesItsChain)
{
    const std::string report = home() + "/tail.txt";
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    WriteText(UserFile("Profiles.xml"), AnnBeforeTheSecondLevel(false));
    RunOnAVirtualClock(PressBesideTheTail(report));
    const auto seen = ReadReport(report);
    ASSERT_EQ(seen.count("none"), 0u) << "no chain began beside the tail of the bubble on this field";
    ASSERT_EQ(seen.count("pressed"), 1u) << Log();
    ASSERT_EQ(seen.count("after"), 1u) << Log();
    EXPECT_EQ(seen.at("pressed")[0], (std::vector<int>{1, 1})) << "bubble up, press inside its box";
    EXPECT_EQ(seen.at("after")[0], (std::vector<int>{0, 1})) << "bubble up, chains";
}

// ---------------------------------------------------------------------------------------------
// The time of a level won after a Continue and a lost life

// The second level with a 40 second clock.
std::string ShortSecondLevel()
{
    std::string level = ReadTextFile(std::string(ZF_GAME_DATA_DIR) + "/Levels/E01/L02.xml");
    const size_t at = level.find("<State ");
    const size_t end = level.find("/>", at);
    level.replace(at, end - at, "<State min=\"0\" max=\"40\" pos=\"40\" delta=\"-1\" delay=\"1000\"");
    return level;
}
constexpr int kClockMs = 40000;

// A slow machine: each frame takes this long, and the bar's second lasts a little longer than a
// second (it steps on the first frame past it).
constexpr uint32_t kFrameMs = 90;
// Frames of play and of pause before the player leaves the winning try for the menu.
constexpr int kPlayFrames = 120;
constexpr int kPauseFrames = 100;

// On a slow machine the player lets the level's clock run out once; in the try after the lost life
// plays a while, pauses a while and leaves for the menu; continues the level from the menu and wins
// it two seconds before its clock runs out. "finish": the seconds left on the clock as the level is
// won; "won": the time the result shows, the best time the hiscores hold for Ann.
class LoseContinueAndWin {
public:
    explicit LoseContinueAndWin(std::string report) : _report(std::move(report)) {}

    void operator()(AScene& scene)
    {
        VirtualClockMs() += kFrameMs;
        if (scene.GetAlias() == "Menu" || scene.GetAlias() == "Selector") {
            _menu.Drive(scene, kPlay);
            return;
        }
        if (scene.GetAlias() != "Game") return;
        CGameScene& game = GetGameScene();
        if (_hand.Step()) return;
        const bool playing = game.GetState() == gssPlaying && game.GetCrossState() == 0;
        if (_wait > 0) {
            // Play counts while the level is in play, the pause while the pause dialog stands.
            if (_phase == 3 ? game.GetState() == gssPaused : playing) --_wait;
            return;
        }
        switch (_phase) {
        case 0:   // the clock runs out
            if (game.GetCrossState() != gcsDie) return;
            Write(_report, "died", {g_User.GetLives()});
            _phase = 1;
            return;
        case 1:   // the level starts again: play a while
            if (!playing) return;
            _wait = kPlayFrames;
            _phase = 2;
            return;
        case 2:   // then pause a while
            PushKey(SDL_SCANCODE_ESCAPE);
            _wait = kPauseFrames;
            _phase = 3;
            return;
        case 3:   // and leave for the menu
            _hand.ClickOn(game.GetPauseDialog(), "ID_MENU");
            _phase = 4;
            return;
        case 4:
            if (!game.GetPauseDialog().GetLeaveDialog().IsShown()) return;
            _hand.ClickOn(game.GetPauseDialog().GetLeaveDialog(), "ID_LEAVE");
            _phase = 5;
            return;
        case 5:   // continued from the menu: won two seconds before the clock runs out
            if (!playing || g_GameTimer.GetRemainingSeconds() > 2) return;
            Write(_report, "finish", {g_GameTimer.GetRemainingSeconds()});
            game.StartCrossState(gcsLevelFinish);
            _phase = 6;
            return;
        case 6: {
            if (!game.GetStatisticsDialog().IsShown()) return;
            const HiscoreTable& best = g_Hiscores.GetTable(httTime, g_User.GetEpisode(), g_User.GetLevel());
            int filed = -1;
            for (const HiscoreRow& row : best.rows)
                if (row.name == "Ann") filed = row.value;
            Write(_report, "won", {game.GetField().GetLevelRecord().time, filed});
            PushQuit();
            _phase = 7;
            return;
        }
        default:
            return;
        }
    }

private:
    std::string _report;
    MenuHand _menu;
    MouseHand _hand;
    int _phase = 0;
    int _wait = 0;
};

// The result and the best-time table take the time the winning try took on the level's clock: its
// stretches before and after the Continue, not its pause, not the try before the lost life; and on
// a machine whose frames come slowly no more than the clock gave.
TEST_F(Program, ALevelWonAfterALostLifeAndAContinueTakesTheTimeOnItsClock)
{
    const std::string report = home() + "/time.txt";
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    WriteText(UserFile("Profiles.xml"), AnnBeforeTheSecondLevel(true));
    const std::string game = MakeGameFolder(home() + "/game", {});
    OverrideGameFile(game, "Levels/E01/L02.xml", ShortSecondLevel());
    setenv("ZERAFINE_DATA", game.c_str(), 1);
    RunOnAVirtualClock(LoseContinueAndWin(report));
    const auto seen = ReadReport(report);
    ASSERT_EQ(seen.count("died"), 1u) << Log();
    EXPECT_EQ(seen.at("died")[0], std::vector<int>{2});
    ASSERT_EQ(seen.count("finish"), 1u) << Log();
    ASSERT_EQ(seen.count("won"), 1u) << Log();
    const int left_ms = seen.at("finish")[0].at(0) * 1000;
    const int shown = seen.at("won")[0].at(0);
    const int filed = seen.at("won")[0].at(1);
    EXPECT_LE(shown, kClockMs);
    // What the clock ran: its whole time but the seconds left, within a second of the bar's steps.
    EXPECT_NEAR(shown, kClockMs - left_ms, 1000);
    EXPECT_EQ(filed, shown) << "the best-time table files the time shown";
}

} // namespace
