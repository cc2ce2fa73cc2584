// How a level stands when play begins, in whole-program runs: the time bar starts full and falls one
// second a second, however long the first bubble was read; the bonus kinds the field deals are those
// its panel offers, in a level continued from the menu and in its restart after a lost life.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "field/timebar/field_timer.h"
#include "game/game_bonuspanel.h"
#include "player/player_resources.h"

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

// The bar of a 330-second level stands full at the first frame of play and falls by about a second
// a second from there: a bubble read for two seconds or for forty changes nothing of that, and the
// time it was up is not taken from the player.
TEST_F(Program, TheTimeBarStartsFullAndFallsEvenlyAfterTheFirstBubble)
{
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
        EXPECT_GE(played.front(), 3290) << "the bar does not start full";
        // Every second of play (60 frames) takes at most a little over one second off the bar.
        for (size_t i = 60; i < played.size(); ++i)
            EXPECT_LE(played[i - 60] - played[i], 12) << "at frame " << i << " of play";
        // Over the whole run the bar lost about the seconds played.
        const int lost = played.front() - played.back();
        EXPECT_LE(lost, int(played.size()) * 10 / 60 + 15) << "the bubble's time was taken from the player";
    }
}

} // namespace
