// A new player's first minutes in one whole-program run on a virtual clock: the first start, the
// name, the menu, the first level with its tutorial bubbles (each read for a second and closed with
// its button, as a player does), chains dragged at a person's pace until the level is won, the city
// and its bubble closed with Return. The run writes what the player met, one "key values..." line
// each: every bubble with the chains made before it and where it stood on the screen.
//
// ZF_FIRST_MINUTES_SHOTS=<folder> also keeps a screenshot of each moment, named after it: every bubble
// of the first level and its result dialog once counted up (tools/first-minutes makes
// content/first-minutes/contact-sheet.png of them); ZF_FIRST_MINUTES_FULL=1 plays in full screen.
#include "e2e_game_driver.h"
#include "e2e_menu_driver.h"
#include "e2e_util.h"

#include "city/city_scene.h"
#include "engine/core/engine_scene.h"
#include "game/game_game.h"
#include "game/game_hints.h"
#include "menu/menu_menu.h"
#include "player/player_user.h"
#include "support/game_autoplayer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>

namespace {

using namespace e2e;

class FirstMinutes {
public:
    explicit FirstMinutes(std::string record) : _record(std::move(record))
    {
        // A person looks at the field for a while before each chain.
        _chains.SetRestFrames(90);
    }

    void operator()(AScene& scene)
    {
        const std::string alias = scene.GetAlias();
        if (alias != _scene) _wait = 30;
        _scene = alias;
        if (_hand.Step()) return;
        if (_wait > 0) {
            --_wait;
            return;
        }
        if (alias == "Logo" && !Shot("first_start")) return;
        if (alias == "Menu") InMenu(scene);
        else if (alias == "Selector") _menu.Drive(scene, kPlay);
        else if (alias == "Game") InGame();
        else if (alias == "City") InCity();
    }

private:
    // Takes the moment's screenshot once; true when it was taken before.
    bool Shot(const std::string& name)
    {
        if (!_shots.insert(name).second) return true;
        PushKey(SDL_SCANCODE_PRINTSCREEN);
        Write("shot " + name, {});
        _wait = 4;
        return false;
    }
    void Write(const std::string& key, std::initializer_list<int> values)
    {
        std::ofstream out(_record, std::ios::app);
        out << key;
        for (int v : values) out << ' ' << v;
        out << '\n';
    }

    void InMenu(AScene& scene)
    {
        CMenuScene& menu = GetMenuScene();
        if (menu.GetCrossState() != 0) return;
        if (menu.GetState() == msFirstUser && _typed && !Shot("name")) return;
        if (menu.GetState() == msDefault && !Shot("menu")) return;
        if (menu.GetState() == msFirstUser) _typed = true;
        _menu.Drive(scene, kPlay);
    }

    void InGame()
    {
        CGameScene& game = GetGameScene();
        CHintsManager& hints = GetHintsManager();
        if (game.GetState() == gssHintShown && hints.IsActive() && !_dragging) {
            Bubble(game, hints);
            return;
        }
        if (game.GetStatisticsDialog().IsShown()) {
            // The result is read once its figures have counted up.
            const auto& groups = game.GetStatisticsDialog().GetGroups().Get();
            if (!std::all_of(groups.begin(), groups.end(), [](const auto& g) { return g->IsStarted() && g->IsDone(); }))
                return;
            if (!Shot("level_won")) return;
        }
        if (const auto [dialog, id] = LevelEndAnswer(game); dialog) {
            if (!_won) Write("won", {g_User.GetLives(), game.GetField().GetLevelRecord().n_chains});
            _won = true;
            _hand.ClickOn(*dialog, id);
            _wait = 20;
            return;
        }
        if (game.GetCrossState() == gcsDie && !_died) {
            _died = true;
            Write("died", {_chains.GetChainsStarted()});
        }
        if (game.GetCrossState() != gcsDie) _died = false;
        if (game.GetState() != gssPlaying) {
            _dragging = false;
            return;
        }
        if (!_playing) {
            // A new player looks at the level before the first move.
            _playing = true;
            Write("playing", {});
            _wait = 90;
            return;
        }
        if (_dragging) {
            // The first chain, half drawn.
            if (_chains.GetChainsStarted() == 1 && ++_drag_frames == 3) Shot("chain");
            _dragging = _chains.Step(game);
            return;
        }
        _drag_frames = 0;
        // A new player does not know how to chain until told (or until five seconds have passed).
        if (!_told_how && ++_looking < 300) return;
        _dragging = _chains.Step(game);
    }

    // A bubble came up: its id, the chains made before it and its place are written; it is read
    // for a second and closed with its button.
    void Bubble(CGameScene& game, CHintsManager& hints)
    {
        const int id = hints.GetActiveId();
        if (id != _bubble) {
            _bubble = id;
            _reading = 60;
            float b[4] = {};
            for (const HintRecord& h : hints.GetHints())
                if (h.id == id) h.dialog->GetBounds(b[0], b[1], b[2], b[3]);
            Write("bubble", {id, game.GetField().GetLevelRecord().n_chains, int(b[0]), int(b[1]), int(b[2]), int(b[3])});
            Shot("bubble" + std::to_string(++_bubbles));
            return;
        }
        if (_reading > 0) {
            --_reading;
            return;
        }
        for (const HintRecord& h : hints.GetHints())
            if (h.id == id) _hand.ClickOn(*h.dialog, "ID_CONTINUE");
        if (id == CHintsManager::kMoveHint) _told_how = true;
        _bubble = 0;
        _wait = 2;
    }

    void InCity()
    {
        CHintsManager& hints = GetHintsManager();
        if (hints.IsActive()) {
            if (!Shot("city_bubble")) return;
            if (_city_bubble != hints.GetActiveId()) {
                _city_bubble = hints.GetActiveId();
                Write("city_bubble", {_city_bubble});
                PushKey(SDL_SCANCODE_RETURN);
                _wait = 20;
                return;
            }
            // Return did not close it: the button does.
            Write("city_bubble_stays", {_city_bubble});
            LeaveCity(_hand);
            return;
        }
        CCityScene& city = GetCityScene();
        if (city.GetState() != cssShop) return;
        if (!Shot("city")) return;
        Write("city", {_city_bubble});
        PushQuit();
        _wait = 1000;
    }

    std::string _record;
    std::string _scene;
    std::set<std::string> _shots;
    MenuHand _menu;
    MouseHand _hand;
    zftest::GameAutoPlayer _chains{[this](const zftest::AutoMouse& m) { _hand.Push(m); }};
    int _wait = 0;
    bool _typed = false;
    bool _playing = false;
    bool _dragging = false;
    int _drag_frames = 0;
    bool _told_how = false;
    int _looking = 0;
    bool _died = false;
    bool _won = false;
    int _bubble = 0;
    int _bubbles = 0;
    int _reading = 0;
    int _city_bubble = 0;
};

struct Bubble {
    int id, chains_before;
    int left, top, right, bottom;
};

// The first bubbles: what wins the level, that the clock runs, how to chain.
constexpr int kDragHint = 100;
constexpr int kTilesHint = 101;
constexpr int kClockHint = 103;

TEST_F(Program, ANewPlayersFirstLevelTeachesBeforeItPunishes)
{
    const std::string record = home() + "/first-minutes.txt";
    // A first start: no player yet; the window the player chose.
    const bool full = std::getenv("ZF_FIRST_MINUTES_FULL") != nullptr;
    WriteText(UserFile("Config.xml"), full ? "<Config><Options windowed=\"0\"/></Config>"
                                           : "<Config><Options windowed=\"1\"/></Config>");
    EXPECT_EXIT(
        {
            if (const char* video = std::getenv("ZF_E2E_VIDEO")) setenv("SDL_VIDEODRIVER", video, 1);
            UseVirtualClock();
            SetSceneFrameObserver(FirstMinutes(record));
            RunProgram({}, {}, std::chrono::minutes(8));
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();

    std::vector<Bubble> bubbles;
    std::vector<std::string> shots;
    std::istringstream in(ReadTextFile(record));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "bubble") {
            Bubble b{};
            words >> b.id >> b.chains_before >> b.left >> b.top >> b.right >> b.bottom;
            bubbles.push_back(b);
        } else if (key == "shot") {
            std::string name;
            words >> name;
            shots.push_back(name);
        }
    }
    const auto report = ReadReport(record);
    std::string order;
    for (const Bubble& b : bubbles) order += std::to_string(b.id) + "(" + std::to_string(b.chains_before) + ") ";
    SCOPED_TRACE("bubbles (chains before): " + order);

    ASSERT_EQ(report.count("won"), 1u) << log;
    EXPECT_EQ(report.count("died"), 0u) << "a life was lost";
    ASSERT_FALSE(bubbles.empty());

    // The first bubbles say what to do, what wins the level and that the clock runs, before the
    // first chain; only a few come before it.
    std::vector<int> before;
    for (const Bubble& b : bubbles)
        if (b.chains_before == 0) before.push_back(b.id);
    for (int id : {kDragHint, kTilesHint, kClockHint})
        EXPECT_NE(std::find(before.begin(), before.end(), id), before.end()) << id << " before the first chain";
    EXPECT_LE(before.size(), 4u);

    // No bubble twice, each wholly on the screen.
    std::set<int> seen;
    for (const Bubble& b : bubbles) {
        EXPECT_TRUE(seen.insert(b.id).second) << "bubble " << b.id << " came twice";
        EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= 800 && b.bottom <= 600)
            << "bubble " << b.id << " at " << b.left << ", " << b.top << " to " << b.right << ", " << b.bottom;
    }
    // Play is not interrupted more than it teaches: the first level's lesson is short, and after it
    // only a ball that changes what the player can chain is introduced; the kinds of plain balls
    // wait for the next levels.
    EXPECT_LE(bubbles.size() - before.size(), 1u);
    for (const Bubble& b : bubbles)
        EXPECT_FALSE(b.id > 1000 && b.id < 1010) << "bubble " << b.id << " in the first level";

    // In the city the bubble is closed with Return, as in a level.
    ASSERT_EQ(report.count("city_bubble"), 1u) << log;
    EXPECT_EQ(report.count("city_bubble_stays"), 0u) << "Return left the city's bubble up";
    EXPECT_EQ(report.count("city"), 1u);
    EXPECT_TRUE(InOrder(log, {"Exit game: shutdown"}));
    EXPECT_EQ(log.find("shutdown in strange way"), std::string::npos);

    if (const char* folder = std::getenv("ZF_FIRST_MINUTES_SHOTS")) {
        // The program numbers its shots in the order they were taken, as the record names them.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(UserFile("")))
            if (entry.path().extension() == ".tga") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), shots.size());
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < files.size(); ++i)
            std::filesystem::copy_file(files[i], std::string(folder) + "/" + shots[i] + ".tga",
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace
