// What a player meets in a level around its bubbles, in whole-program runs on a virtual clock: a
// drag begun while the bubble that says how to drag is open makes its chain and closes the bubble,
// however long the bubble has been up.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "game/game_game.h"
#include "game/game_hints.h"
#include "player/player_user.h"
#include "support/casual_chain.h"

#include <fstream>
#include <initializer_list>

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
        EXPECT_EXIT(
            {
                UseVirtualClock();
                SetSceneFrameObserver(DragUnderTheBubble(report, frames));
                RunProgram({}, {}, std::chrono::minutes(4));
            },
            ::testing::ExitedWithCode(0), "");
        const auto seen = ReadReport(report);
        ASSERT_EQ(seen.count("pressed"), 1u) << Log();
        ASSERT_EQ(seen.count("after"), 1u) << Log();
        EXPECT_EQ(seen.at("pressed")[0], (std::vector<int>{1, CHintsManager::kMoveHint})) << "the press met the bubble";
        EXPECT_EQ(seen.at("after")[0], (std::vector<int>{0, 1, 1})) << "bubble up, chains, first chain passed";
    }
}

} // namespace
