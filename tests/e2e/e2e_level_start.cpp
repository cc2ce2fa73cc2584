// How a level stands when play begins, in whole-program runs: it is set up while the screen before
// fades out; the time bar starts full and falls one second a second, however long the first bubble
// was read; the bonus kinds the field deals are those its panel offers, in a level continued from
// the menu and in its restart after a lost life.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "engine/sound/engine_sound_internal.h"
#include "field/timebar/field_timer.h"
#include "game/game_bonuspanel.h"
#include "field/balls/field_ballsdepot.h"
#include "field/field_levelrecord.h"
#include "field/field_services.h"
#include "player/player_resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace e2e;

const char* const kWindow = "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>";

// Ann's game at the start of the level given (counted from 0) of the first episode; `hints` keeps
// the tutorial bubbles on.
std::string AnnAtLevel(int level, bool hints)
{
    return std::string("<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"") + (hints ? "0" : "1") +
           "\" pass_smart_test=\"" + (hints ? "0" : "1") +
           "\"><Game alias=\"current_game\" game_state=\"2\" play_state=\"2\" episode=\"0\" level=\"" +
           std::to_string(level) +
           "\" bonus_level=\"-1\"><Resources><Base lives=\"3\" score=\"0\"/></Resources><City/></Game></Profile>"
           "</Profiles>";
}

void Append(const std::string& path, const std::string& line)
{
    std::ofstream(path, std::ios::app) << line << '\n';
}

// The game driver plays (a new game from the selector, its first level won, the next from the city,
// left for the menu and continued from there); each time the game screen comes up, a line "entry<n>
// <screen before> <set up before> <music ready>" is written: the screen before as 1 the selector, 2
// the city, 3 the menu; whether the level was loaded while that screen still drew its frames, and
// whether the level's music was loaded or on its way at that screen's last frame. The third level
// start ends the run.
class LevelEntries {
public:
    explicit LevelEntries(std::string record)
        : _record(std::move(record)), _driver({GameDriver::kFinish, GameDriver::kLeave}, {kPlay, kPlay})
    {
    }

    void operator()(AScene& scene)
    {
        const std::string& alias = scene.GetAlias();
        if (alias != "Game") {
            _before = alias;
            if (GetGameScene().IsLevelLoaded()) _set_up_before = true;
            // The level's music is made ready while the screen before fades out, too.
            const std::string& music = GetGameScene().GetMusic().GetChannelA().alias;
            const CSoundKeeper& keeper = CSoundKeeper::Instance();
            _music_ready = !music.empty() && (keeper.IsMusicLoaded(music) || keeper.IsMusicPreloading(music));
        } else if (!_before.empty()) {
            const int before = _before == "Selector" ? 1 : _before == "City" ? 2 : _before == "Menu" ? 3 : 0;
            Append(_record, "entry" + std::to_string(++_entries) + " " + std::to_string(before) + " " +
                                std::to_string(_set_up_before ? 1 : 0) + " " + std::to_string(_music_ready ? 1 : 0));
            _before.clear();
            _set_up_before = false;
        }
        if (_entries == 3) {
            PushQuit();
            return;
        }
        _driver(scene);
    }

private:
    std::string _record;
    GameDriver _driver;
    std::string _before;
    bool _set_up_before = false;
    bool _music_ready = false;
    int _entries = 0;
};

// However the player comes to a level (the selector's Play, the city's next level, the menu's
// Continue), the level is set up and its pictures and music are on their way while the screen before
// still fades out: the black between the two lasts no longer than their fades. Each level is set up
// once.
TEST_F(Program, TheLevelIsSetUpWhileTheScreenBeforeFadesOut)
{
    WriteText(UserFile("Config.xml"), kWindow);
    const std::string record = home() + "/entries.txt";
    EXPECT_EXIT(
        {
            UseVirtualClock();
            SetSceneFrameObserver(LevelEntries(record));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    auto report = ReadReport(record);
    const std::vector<std::vector<int>> expected = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(report["entry" + std::to_string(i + 1)], std::vector<std::vector<int>>{expected[i]})
            << "level start " << i + 1 << " (screen before, set up while it faded, music ready)\n"
            << Log();
    const std::string log = Log();
    size_t set_up = 0;
    for (size_t at = log.find("Level initialized."); at != std::string::npos; at = log.find("Level initialized.", at + 1))
        ++set_up;
    EXPECT_EQ(set_up, 3u) << "a level was set up twice or not at all";
    EXPECT_TRUE(InOrder(log, {"Initializing level 1 in episode 1", "Leaving SELECTOR loop.", "Entering GAME loop",
                              "Initializing level 2 in episode 1", "Entering GAME loop"}))
        << log;
}

// The first bubble of the first level is read for `reading` frames, the others for half a second, and
// each is closed with Return; the time bar's position is written each frame from the level's start
// ("bar <frame> <tenths of a second> <bubble up>") until four seconds of play after the first bubble
// closed, when the program is told to quit.
class FirstBubbleReader {
public:
    FirstBubbleReader(std::string record, int reading) : _record(std::move(record)), _reading(reading) {}

    void operator()(AScene& scene)
    {
        if (scene.GetAlias() != "Game") {
            _menu.Drive(scene, kPlay);
            return;
        }
        CGameScene& game = GetGameScene();
        if (_after_close < 0 && game.GetState() != gssPlaying && game.GetState() != gssHintShown) return;
        const bool bubble = game.GetState() == gssHintShown;
        Append(_record, "bar " + std::to_string(_frame++) + " " + std::to_string(int(g_GameTimer.GetPos() * 10.0f)) +
                            " " + std::to_string(bubble ? 1 : 0));
        if (bubble) {
            if (--_reading == 0) {
                PushKey(SDL_SCANCODE_RETURN);
                _reading = 30;
                if (_after_close < 0) _after_close = 0;
            }
        } else if (_after_close >= 0 && ++_after_close == 240) {
            PushQuit();
        }
    }

private:
    std::string _record;
    int _reading;
    int _frame = 0;
    int _after_close = -1;
    MenuHand _menu;
};

// The first level's clock in tenths of a second, as its file sets the bar's start.
int FirstLevelClockTenths()
{
    const std::string level = ReadTextFile(GameDataDir() + "/Levels/E01/L01.xml");
    const size_t state = level.find("<State ");
    const size_t pos = level.find(" pos=\"", state);
    return state == std::string::npos || pos == std::string::npos ? 0 : std::atoi(level.c_str() + pos + 6) * 10;
}

// The bar of the first level stands full at the first frame of play and falls by about a second a
// second from there: a bubble read for two seconds or for forty changes nothing of that, and the
// time it was up is not taken from the player.
TEST_F(Program, TheTimeBarStartsFullAndFallsEvenlyAfterTheFirstBubble)
{
    const int full = FirstLevelClockTenths();
    ASSERT_GT(full, 0) << "no clock in the first level's file";
    for (const int reading : {120, 2400}) {
        SCOPED_TRACE("bubble read for " + std::to_string(reading) + " frames");
        std::filesystem::remove_all(UserFile(""));
        WriteText(UserFile("Config.xml"), kWindow);
        WriteText(UserFile("Profiles.xml"), AnnAtLevel(0, true));
        const std::string record = home() + "/bar.txt";
        std::filesystem::remove(record);
        EXPECT_EXIT(
            {
                UseVirtualClock();
                SetSceneFrameObserver(FirstBubbleReader(record, reading));
                RunProgram({}, {});
            },
            ::testing::ExitedWithCode(0), "");
        // (A death test's child runs the loop again from its start: no ASSERT may leave it early.)
        const auto bars = ReadReport(record)["bar"];
        // Frames in play (no bubble up) and the bar's tenths of a second at each.
        std::vector<int> played;
        for (const auto& b : bars)
            if (b.size() == 3 && b[2] == 0) played.push_back(b[1]);
        if (played.size() < 240u) {
            ADD_FAILURE() << "the level was played for " << played.size() << " frames only\n" << Log();
            continue;
        }
        EXPECT_GE(played.front(), full - 10) << "the bar does not start full";
        // Every second of play (60 frames) takes at most a little over one second off the bar.
        for (size_t i = 60; i < played.size(); ++i)
            EXPECT_LE(played[i - 60] - played[i], 12) << "at frame " << i << " of play";
        // Over the whole run the bar lost about the seconds played.
        const int lost = played.front() - played.back();
        EXPECT_LE(lost, int(played.size()) * 10 / 60 + 15) << "the bubble's time was taken from the player";
    }
}

} // namespace

namespace {

// The panel's rows as the player sees them, against what the field deals: a line "row <start> <row>
// <offered> <dealt> <charged> <ready>" each. `start`: 1 the level's first start, 2 its continuation
// from the menu in the next run of the program, 3 its restart after a lost life. At the continuation
// the dealt bonus is charged and clicked ("armed <0|1>"), then a life is lost.
class BonusPanelWatcher {
public:
    BonusPanelWatcher(std::string record, bool continued)
        : _record(std::move(record)), _visit(continued ? 1 : 0),
          _driver({GameDriver::kLeave}, {kPlay, kQuit})
    {
    }

    void operator()(AScene& scene)
    {
        if (scene.GetAlias() == "Menu" && _visit == 1 && !_steered) {
            // The continuation's new deal cannot fall on the bonuses the level was saved with: the
            // saved ones then differ from what the level's load deals before the saved field replaces it.
            FieldSaveRecord saved;
            if (GetFieldUser() && GetFieldUser()->GetSavedLevel(false, saved))
                for (const BonusPanelRow& row : GetBonusPanelRows()) {
                    const int graph_type = GetBallsDepot().FindByCreditType(row.credit_type);
                    BallTypeEntry entry;
                    const bool saved_kind = std::any_of(saved.balls.types.begin(), saved.balls.types.end(), [&](int t) {
                        return GetBallsDepot().GetEntry(t, entry) && entry.credit_type == row.credit_type;
                    });
                    // The deal prefers a kind that is new to the player.
                    if (graph_type != 0) GetBallsDepot().SetEnabled(graph_type, !saved_kind);
                }
            _steered = true;
        }
        CGameScene& game = GetGameScene();
        if (scene.GetAlias() != "Game" || game.GetState() != gssPlaying || game.GetResult() != srRunning) {
            _in_play = false;
            _driver(scene);
            return;
        }
        if (!_in_play) {
            _in_play = true;
            ++_visit;
            _frames = 0;
        }
        if (Visit(game, ++_frames)) _driver(scene);
    }

private:
    // One frame of play in the current start; true when the driver goes on (leaving the level).
    bool Visit(CGameScene& game, int frame)
    {
        CGameField& field = game.GetField();
        CBonusPanel& panel = game.GetBonusPanel();
        const auto& rows = GetBonusPanelRows();
        if (frame < 3) return false;   // the panel reads its rows as play goes
        if (frame == 3) Rows(game);
        if (_visit != 2) return true;
        std::vector<BallTypeEntryPtr> types;
        field.GetBalls().ListLevelTypes(types);
        size_t row = rows.size();
        for (const BallTypeEntryPtr& t : types)
            for (size_t r = 0; r < rows.size() && t->is_bonus; ++r)
                if (rows[r].credit_type == t->credit_type) row = r;
        if (row == rows.size()) return true;
        if (frame == 4) GetResCredits().Add(rows[row].credit_type, 250);   // a chain of its balls charges it
        if (frame == 8) {
            Rows(game);
            _hand.ClickOn(panel, rows[row].glow);
        }
        if (frame > 8 && _hand.Step()) return false;
        if (frame == 30) {
            Append(_record, "armed " + std::to_string(field.GetSelectedBonus() != 0 ? 1 : 0));
            panel.CancelSelection();
            game.StartCrossState(gcsDie);
        }
        return false;
    }

    void Rows(CGameScene& game)
    {
        const auto& rows = GetBonusPanelRows();
        for (size_t row = 0; row < rows.size(); ++row) {
            const CBonusPanel::RowState& s = game.GetBonusPanel().GetRowState(int(row));
            const bool dealt = game.GetField().GetBalls().DealsBonus(rows[row].credit_type);
            const bool ready = game.GetBonusPanel().GetControl(rows[row].glow)->IsVisible();
            Append(_record, "row " + std::to_string(_visit) + " " + std::to_string(row) + " " +
                                std::to_string(s.available) + " " + std::to_string(dealt) + " " +
                                std::to_string(s.active) + " " + std::to_string(ready));
        }
    }

    std::string _record;
    int _visit;
    GameDriver _driver;
    MouseHand _hand;
    bool _steered = false;
    bool _in_play = false;
    int _frames = 0;
};

// Level 4 is started and left for the menu; the next run of the program continues it. The continued
// level deals the bonus it was saved with, although its load first dealt another: the panel offers
// that bonus and no other, and once charged a click arms it. After a lost life the restarted level
// deals anew, and the panel follows.
TEST_F(Program, TheBonusesALevelDealsAreThoseItsPanelOffersOnEveryStart)
{
    WriteText(UserFile("Config.xml"), kWindow);
    const std::string record = home() + "/panel.txt";
    // A death test's child runs the test again from its start: the files the first run leaves stay.
    if (!std::filesystem::exists(home() + "/first-run.done")) {
        WriteText(UserFile("Profiles.xml"), AnnAtLevel(3, false));
        std::filesystem::remove(record);
    }
    for (const bool continued : {false, true}) {
        EXPECT_EXIT(
            {
                UseVirtualClock();
                SetSceneFrameObserver(BonusPanelWatcher(record, continued));
                RunProgram({}, {});
            },
            ::testing::ExitedWithCode(0), "");
        WriteText(home() + "/first-run.done", "");
    }
    auto report = ReadReport(record);
    std::set<int> visits;
    for (const auto& r : report["row"]) {
        ASSERT_EQ(r.size(), 6u);
        const int visit = r[0], row = r[1], offered = r[2], dealt = r[3], charged = r[4], ready = r[5];
        visits.insert(visit);
        SCOPED_TRACE("start " + std::to_string(visit) + ", panel row " + std::to_string(row));
        // Offered: dealt by the level, or charged and ready for use.
        EXPECT_EQ(offered, dealt || charged);
        EXPECT_EQ(ready, offered && charged);
    }
    EXPECT_EQ(visits, (std::set<int>{1, 2, 3})) << Log();
    ASSERT_EQ(report["armed"].size(), 1u) << Log();
    EXPECT_EQ(report["armed"][0][0], 1) << "the charged bonus of the continued level could not be picked";
    EXPECT_TRUE(InOrder(Log(), {"Initializing level 4 in episode 1", "Start cross-state: crsDie",
                                "Start cross-state: crsPauseToMenu"}));
}

} // namespace
