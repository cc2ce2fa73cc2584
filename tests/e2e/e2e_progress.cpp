// What the player's files keep, in whole-program runs: the citizens a player has won come back
// after a restart and stay that player's; a test start leaves the players' files as they were; and
// a run killed anywhere in an epoch change leaves a saved game whose epoch is that of its city.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "city/city_scene.h"
#include "engine/base/engine_filesys.h"
#include "menu/menu_profiles.h"
#include "player/player_hiscores.h"
#include "player/player_profiles.h"
#include "player/player_user.h"

#include <csignal>
#include <deque>
#include <fstream>
#include <random>

namespace {

using namespace e2e;

// A profile in "Profiles.xml"'s plain form whose current game stands before level `level` + 2 of
// the first episode, without tutorial hints; `inside` goes into the game after its resources.
std::string Profile(const std::string& name, int level, const std::string& inside = "")
{
    return "<Profile name=\"" + name + "\" not_show_hints=\"1\" pass_smart_test=\"1\"><Shown_hints><Hint type=\"113\" "
           "show=\"1\"/></Shown_hints><Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" "
           "level=\"" + std::to_string(level) + "\" bonus_level=\"-1\"><Resources><Base lives=\"3\" score=\"777\"/>"
           "</Resources>" + inside + "</Game></Profile>";
}

std::string Profiles(const std::string& active, const std::string& profiles)
{
    return "<Profiles active_user=\"" + active + "\">" + profiles + "</Profiles>";
}

void AppendLine(const std::string& report, const std::string& key, int value)
{
    std::ofstream(report, std::ios::app) << key << ' ' << value << '\n';
}

// ---------------------------------------------------------------------------------------------
// Citizens

// The levels are played by the game driver; at each visit of the menu the player first chooses
// another player when the visit names one (through the profiles dialog, clicking the row and OK),
// then does what the visit is for. When a level's statistics come up, the money the citizens gave
// in it is written to the report under the player's name ("gains_Ann 30").
class PlayersRun {
public:
    struct Visit {
        std::string player;   // empty: the active player stays
        MenuIntent intent;
    };

    PlayersRun(std::vector<GameDriver::Action> actions, std::vector<Visit> visits, std::string report)
        : _game(std::move(actions)), _visits(visits.begin(), visits.end()), _report(std::move(report))
    {
    }

    void operator()(AScene& scene)
    {
        const std::string alias = scene.GetAlias();
        const bool entered = alias != _scene;
        _scene = alias;
        if (alias == "Game") RecordGains(GetGameScene());
        if (alias == "Menu" && entered) {
            _visit = _visits.empty() ? Visit{"", kQuit} : _visits.front();
            if (!_visits.empty()) _visits.pop_front();
        }
        if (alias == "Menu" && !_visit.player.empty() && g_User.GetName() != _visit.player) {
            ChoosePlayer(GetMenuScene());
            return;
        }
        if (alias == "Menu" || alias == "Selector") {
            _menu.Drive(scene, _visit.intent);
            _game(scene);   // the driver sees the menu: a level after it is a new one
            return;
        }
        _game(scene);
    }

private:
    void RecordGains(CGameScene& game)
    {
        const bool shown = game.GetStatisticsDialog().IsShown();
        if (shown && !_statistics_seen) {
            const auto& gains = game.GetField().GetLevelRecord().people_gains;
            const auto money = gains.find(1);
            AppendLine(_report, "gains_" + g_User.GetName(), money == gains.end() ? 0 : money->second);
        }
        _statistics_seen = shown;
    }

    void ChoosePlayer(CMenuScene& menu)
    {
        MouseHand& hand = _menu.GetHand();
        if (hand.Step()) return;
        if (_wait > 0) {
            --_wait;
            return;
        }
        _wait = 10;
        if (menu.GetCrossState() != 0) return;
        if (menu.GetState() == msDefault) {
            hand.ClickOn(menu.GetMainDialog(), "ID_SELECT_PROFILE");
            return;
        }
        if (menu.GetState() != msProfiles) return;
        CProfilesDialog& dialog = menu.GetProfilesDialog();
        std::vector<std::string> names;
        g_Profiles.GetNames(names);
        const unsigned row = unsigned(std::find(names.begin(), names.end(), _visit.player) - names.begin());
        if (dialog.GetSelectedRow() == row) {
            hand.ClickOn(dialog, "ID_OK");
            return;
        }
        const std::shared_ptr<CMenuListBox> list = dialog.GetControl<CMenuListBox>("ID_PROF_LIST");
        hand.Click(list->GetX() + list->GetWidth() / 2,
                   list->GetY() + float(list->GetItemHeight()) * (float(row) + 0.5f));
    }

    GameDriver _game;
    MenuHand _menu;
    std::deque<Visit> _visits;
    Visit _visit{"", kQuit};
    std::string _report;
    std::string _scene;
    bool _statistics_seen = false;
    int _wait = 0;
};

// A citizen won by a player is his for good: Ann, whose bank is built, finishes a level fast
// enough for the banker to join her (he pays 30 money after every level); the program ends, and in
// the next run her next level pays her the banker's money again. Bob, chosen after her in the same
// run, has no banker.
TEST_F(Program, ACitizenWonStaysWithHisPlayerAcrossRestarts)
{
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    const std::string report = home() + "/citizens.txt";
    // A death test's child runs the test again from its start: the files of the first run stay.
    if (!std::filesystem::exists(UserFile("Profiles.xml"))) {
        std::filesystem::remove(report);
        const std::string bank = "<City><Construction id=\"404\" bought=\"1\"/></City>"
                                 "<People><Man construct_id=\"404\" is_can_exist=\"1\"/></People>";
        WriteText(UserFile("Profiles.xml"), Profiles("Ann", Profile("Ann", 2, bank) + Profile("Bob", 2)));
    }
    const auto run = [&](std::vector<GameDriver::Action> actions, std::vector<PlayersRun::Visit> visits) {
        auto players = std::make_shared<PlayersRun>(std::move(actions), std::move(visits), report);
        SetSceneFrameObserver([players](AScene& scene) { (*players)(scene); });
        RunProgram({}, {});
    };

    EXPECT_EXIT(run({GameDriver::kFinish, GameDriver::kLeave}, {{"", kPlay}, {"", kQuit}}),
                ::testing::ExitedWithCode(0), "");
    auto r = ReadReport(report);
    ASSERT_EQ(r["gains_Ann"].size(), 1u) << Log();
    EXPECT_EQ(r["gains_Ann"][0][0], 30) << "the banker joins at the level's end and pays at once";
    CProfiles saved;
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    const auto& ann_people = saved.GetProfile("Ann").GetGame(kCurrentGameSlot).people;
    ASSERT_TRUE(ann_people.count(404)) << ReadTextFile(report);
    EXPECT_TRUE(ann_people.at(404).is_acquired);

    EXPECT_EXIT(run({GameDriver::kFinish, GameDriver::kLeave, GameDriver::kFinish, GameDriver::kLeave},
                    {{"", kPlay}, {"Bob", kPlay}, {"", kQuit}}),
                ::testing::ExitedWithCode(0), "");
    r = ReadReport(report);
    const std::string log = Log();
    ASSERT_EQ(r["gains_Ann"].size(), 2u) << log;
    EXPECT_EQ(r["gains_Ann"][1][0], 30) << "after the restart the banker still pays Ann";
    ASSERT_EQ(r["gains_Bob"].size(), 1u) << log;
    EXPECT_EQ(r["gains_Bob"][0][0], 0) << "Ann's banker does not pay Bob";
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    EXPECT_TRUE(saved.GetProfile("Ann").GetGame(kCurrentGameSlot).people.at(404).is_acquired);
    const auto& bob_people = saved.GetProfile("Bob").GetGame(kCurrentGameSlot).people;
    EXPECT_FALSE(bob_people.count(404) && bob_people.at(404).is_acquired);
}

// ---------------------------------------------------------------------------------------------
// Test starts

// A game over in a test start: the last life is lost at once, the game over is read and closed, and
// the selector's way back to the menu is taken (a test start ends there).
class TestStartGameOver {
public:
    void operator()(AScene& scene)
    {
        if (scene.GetAlias() != "Game") {
            _menu.Drive(scene, kQuit);
            return;
        }
        CGameScene& game = GetGameScene();
        if (_hand.Step()) return;
        if (!_died && game.GetState() == gssPlaying && game.GetCrossState() == 0) {
            g_User.SetLives(1);
            game.StartCrossState(gcsDie);
            _died = true;
        } else if (game.GetGameOverDialog().IsShown()) {
            _hand.ClickOn(game.GetGameOverDialog(), "ID_OK");
        }
    }

private:
    MenuHand _menu{"Tom"};
    MouseHand _hand;
    bool _died = false;
};

// With the test keys and a player's saved game and hiscores on disk, test starts that end in a game
// over and in a won level leave both files byte for byte as they were.
TEST_F(Program, TestStartsLeaveThePlayersFilesAlone)
{
    WriteText(UserFile("Config.xml"), "<Config><Options keys=\"1\" no_logo=\"1\" windowed=\"1\"/></Config>");
    const std::string profiles =
        "<Profiles active_user=\"Ann\"><Profile name=\"Ann\"><Game alias=\"current_game\" game_state=\"2\" "
        "play_state=\"1\" episode=\"2\" level=\"5\" bonus_level=\"-1\"><Resources><Base lives=\"2\" score=\"5555\"/>"
        "</Resources><City><Construction id=\"101\" bought=\"1\"/></City></Game></Profile></Profiles>";
    std::string text = "<?xml version='1.0'?><Hiscores><Episode number=\"0\"><Level number=\"0\"><Score><Result "
                       "name=\"Ann\" score=\"5\"/></Score><Time><Result name=\"Ann\" score=\"999\"/></Time></Level>"
                       "</Episode><Champions><Score><Result name=\"Ann\" score=\"5555\"/></Score></Champions></Hiscores>";
    std::vector<uint8_t> hiscores(text.begin(), text.end());
    ScrambleBytes(hiscores.data(), uint32_t(hiscores.size()));
    const std::string hiscores_text(hiscores.begin(), hiscores.end());
    const auto given = [&] {
        WriteText(UserFile("Profiles.xml"), profiles);
        WriteText(UserFile("Hiscores.xml"), hiscores_text);
    };

    given();
    EXPECT_EXIT(
        {
            auto player = std::make_shared<TestStartGameOver>();
            SetSceneFrameObserver([player](AScene& scene) { (*player)(scene); });
            RunProgram({"0", "0"}, {});
        },
        ::testing::ExitedWithCode(0), "");
    std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Init game state...", "Start cross-state: crsLivesOut", "Entering SELECTOR loop...",
                              "Exit game: shutdown normally."}))
        << log;
    EXPECT_EQ(ReadTextFile(UserFile("Profiles.xml")), profiles);
    EXPECT_EQ(ReadTextFile(UserFile("Hiscores.xml")), hiscores_text);

    given();
    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({GameDriver::kFinish}));
            RunProgram({"0", "0"}, {});
        },
        ::testing::ExitedWithCode(0), "");
    log = Log();
    // A won level ends a test start once its statistics are closed.
    EXPECT_TRUE(InOrder(log, {"Init game state...", "Start cross-state: crsFinishLevel", "Start cross-state: crsFinishToShop",
                              "Exit game: shutdown normally."}))
        << log;
    EXPECT_EQ(ReadTextFile(UserFile("Profiles.xml")), profiles);
    EXPECT_EQ(ReadTextFile(UserFile("Hiscores.xml")), hiscores_text);
}

// ---------------------------------------------------------------------------------------------
// Epoch change

// Continues Ann's game into the shop, buys the construction that completes the first epoch, reads
// and closes the epoch's panel, and kills the program `frames` frames after the purchase's click
// began.
class KillInEpochChange {
public:
    KillInEpochChange(int32_t construct_id, int frames) : _id(construct_id), _frames(frames) {}

    void operator()(AScene& scene)
    {
        if (_counting && _count++ >= _frames) std::raise(SIGKILL);
        if (scene.GetAlias() == "Menu" || scene.GetAlias() == "Selector") {
            if (!_counting) _menu.Drive(scene, kPlay);
            return;
        }
        if (scene.GetAlias() != "City" || _hand.Step()) return;
        CCityScene& city = GetCityScene();
        if (city.GetEpochCompletePanel().IsShown() && city.GetEpochCompletePanel().FindControl("ID_OK")) {
            _hand.ClickOn(city.GetEpochCompletePanel(), "ID_OK");
            return;
        }
        if (_counting || city.GetState() != cssShop || city.GetCrossState() != 0) return;
        CShopPanel& shop = city.GetShopPanel();
        const std::vector<ShopItem>& items = shop.GetItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].construct_id != _id) continue;
            if (TurnShopTo(_hand, shop, i) || items[i].button_id.empty()) return;
            _hand.ClickOn(shop, items[i].button_id.c_str());
            _counting = true;
            return;
        }
    }

private:
    int32_t _id;
    int _frames;
    int _count = 0;
    bool _counting = false;
    MenuHand _menu;
    MouseHand _hand;
};

// The ids of the first epoch's constructions, in the shop's order.
std::vector<int32_t> FirstEpochConstructions()
{
    const std::string shop = ReadTextFile(std::string(ZF_GAME_DATA_DIR) + "/Settings/Shop.xml");
    const size_t begin = shop.find("<Episode "), end = shop.find("</Episode>", begin);
    std::vector<int32_t> ids;
    for (size_t at = shop.find("<Construction id=\"", begin); at < end; at = shop.find("<Construction id=\"", at + 1))
        ids.push_back(std::atoi(shop.c_str() + at + 18));
    return ids;
}

// Ann's game waits in the shop with every construction of the first epoch but the last bought and
// resources enough for it. Whenever the program is killed after she buys it (during the fireworks,
// the epoch's panel, the way to the selector), the game on disk stands in the epoch its city has
// reached, and that epoch's restart point is there.
TEST_F(Program, AnEpochChangeKilledAnywhereLeavesTheGameInItsCitysEpoch)
{
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    const std::vector<int32_t> first = FirstEpochConstructions();
    ASSERT_GE(first.size(), 2u);
    std::string city = "<City>";
    for (size_t i = 0; i + 1 < first.size(); ++i)
        city += "<Construction id=\"" + std::to_string(first[i]) + "\" bought=\"1\"/>";
    city += "</City>";
    const std::string rich = "<Collect type=\"1\" amount=\"99999\"/><Collect type=\"2\" amount=\"99999\"/>"
                             "<Collect type=\"3\" amount=\"99999\"/>";
    std::string profile = Profile("Ann", 3, city);
    profile.replace(profile.find("play_state=\"1\""), 14, "play_state=\"9\"");
    profile.insert(profile.find("</Resources>"), rich);
    const std::string profiles = Profiles("Ann", profile);

    // The moments are drawn once; a death test's child finds them in the environment.
    if (!std::getenv("ZF_E2E_KILL_SEED")) setenv("ZF_E2E_KILL_SEED", std::to_string(std::random_device()()).c_str(), 1);
    const unsigned seed = unsigned(std::strtoul(std::getenv("ZF_E2E_KILL_SEED"), nullptr, 10));
    std::mt19937 random(seed);
    // The purchase, the fireworks, the epoch's panel and the way into the selector take about 950
    // frames; the first moment falls before the purchase's click is made, the others after it.
    std::vector<int> moments = {0};
    for (int i = 0; i < 4; ++i) moments.push_back(std::uniform_int_distribution<int>(12, 1000)(random));

    int after_purchase = 0;
    for (const int frames : moments) {
        WriteText(UserFile("Profiles.xml"), profiles);
        EXPECT_EXIT(
            {
                auto killer = std::make_shared<KillInEpochChange>(first.back(), frames);
                SetSceneFrameObserver([killer](AScene& scene) { (*killer)(scene); });
                RunProgram({}, {});
            },
            ::testing::KilledBySignal(SIGKILL), "");
        const std::string where = "killed " + std::to_string(frames) + " frames after the purchase (seed " +
                                  std::to_string(seed) + ")";
        CProfiles saved;
        ASSERT_TRUE(saved.Load(UserFile("Profiles.xml"))) << where;
        const CProfile& ann = saved.GetProfile("Ann");
        const CGameSlot& game = ann.GetGame(kCurrentGameSlot);
        const bool built = game.city.count(first.back()) && game.city.at(first.back()).bought;
        after_purchase += built;
        EXPECT_EQ(game.epoch, built ? 1 : 0) << where << "\n" << Log();
        if (built) {
            EXPECT_TRUE(ann.HasGame(GetEpochStartSlot(1))) << where;
        }
    }
    EXPECT_GE(after_purchase, 4) << "the kills fell after the purchase";
}

} // namespace
