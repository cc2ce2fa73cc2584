// The values a saved game brings from "Profiles.xml" are checked at load: what the game cannot play
// from is mended with a log line, the file as it was is kept, and a game the program wrote itself
// loads untouched. The previous good version of a player file stands in for a damaged one.
#include "player/player_slotcheck.h"
#include "player/player_test_util.h"
#include "player/player_userfile.h"
#include "settings/main_userfiles.h"

#include <climits>
#include <filesystem>
#include <functional>
#include <map>

using namespace player_test;

namespace {

// Two episodes: 12 levels and 2 bonus levels, then 10 and 3.
const std::vector<EpisodeShape> kEpisodes = {{12, 2}, {10, 3}};

class SlotCheck : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        SetPlayableEpisodes(kEpisodes);
        SetKnownCitizens({101, 105});
    }
    void TearDown() override
    {
        SetPlayableEpisodes({});
        SetKnownCitizens({});
        SetBallTypeCheck(nullptr);
        SetKnownConstructions({});
        GetConstructionRes() = CConstructionRes();
        PlayerFixture::TearDown();
    }

    // A game the program writes in the middle of the first episode.
    static CGameSlot Playing()
    {
        CGameSlot s;
        s.alias = kCurrentGameSlot;
        s.game_state = ugsPlaying;
        s.play_state = upsNextLevel;
        s.level = 4;
        s.score = 777;
        s.lives = 2;
        s.collect = {{1, 150}};
        return s;
    }
};

struct MendCase {
    const char* name;
    std::function<void(CGameSlot&)> damage;
    std::function<bool(const CGameSlot&)> mended;
    const char* log;
};

TEST_F(SlotCheck, ValuesTheGameCannotPlayFromAreMendedWithALogLine)
{
    const MendCase cases[] = {
        {"episode below 0", [](CGameSlot& s) { s.episode = -5; }, [](const CGameSlot& s) { return s.episode == 0; },
         "episode -5 is out of range; 0 is used"},
        {"episode past the last", [](CGameSlot& s) { s.episode = INT_MAX; },
         [](const CGameSlot& s) { return s.episode == 1 && s.level == 4; }, "episode 2147483647 is out of range; 1 is used"},
        {"level past the episode's", [](CGameSlot& s) { s.level = 999; s.play_state = upsLevelLoaded; },
         [](const CGameSlot& s) { return s.level == 11 && s.play_state == upsLevelLoaded; }, "level 999 is out of range; 11 is used"},
        {"level past a later episode's", [](CGameSlot& s) { s.episode = 1; s.level = 11; },
         [](const CGameSlot& s) { return s.level == 9; }, "level 11 is out of range; 9 is used"},
        {"level below -1", [](CGameSlot& s) { s.level = -7; }, [](const CGameSlot& s) { return s.level == -1; },
         "level -7 is out of range; -1 is used"},
        {"bonus level past the episode's", [](CGameSlot& s) { s.bonus_level = 5; },
         [](const CGameSlot& s) { return s.bonus_level == 1; }, "bonus level 5 is out of range; 1 is used"},
        {"unknown play state", [](CGameSlot& s) { s.play_state = 99; },
         [](const CGameSlot& s) { return s.play_state == upsLevelLoaded && s.level == 4; }, "play state 99 is unknown; 2 is used"},
        {"unknown play state before the first level", [](CGameSlot& s) { s.play_state = -3; s.level = -1; },
         [](const CGameSlot& s) { return s.play_state == upsNextLevel; }, "play state -3 is unknown; 1 is used"},
        {"a level running without a level", [](CGameSlot& s) { s.play_state = upsLevelStarted; s.level = -1; },
         [](const CGameSlot& s) { return s.play_state == upsNextLevel && !s.statistics.field_saved; },
         "play state 3 needs a level and there is none; 1 is used"},
        {"a bonus level without one", [](CGameSlot& s) { s.play_state = upsBonusLoaded; },
         [](const CGameSlot& s) { return s.play_state == upsNextBonus; }, "play state 6 needs a bonus level"},
        {"a game in progress with nothing due", [](CGameSlot& s) { s.play_state = upsNone; },
         [](const CGameSlot& s) { return s.play_state == upsLevelLoaded; }, "play state 0 leaves a game in progress with nothing to play; 2 is used"},
        {"unknown game state", [](CGameSlot& s) { s.game_state = 99; },
         [](const CGameSlot& s) { return s.game_state == ugsPlaying && s.score == 777; }, "game state 99 is unknown; 2 is used"},
        {"epoch past the last", [](CGameSlot& s) { s.epoch = 7; }, [](const CGameSlot& s) { return s.epoch == 6; },
         "epoch 7 is out of range; 6 is used"},
        {"negative lives", [](CGameSlot& s) { s.lives = -2; }, [](const CGameSlot& s) { return s.lives == 0; },
         "lives -2 is out of range; 0 is used"},
        {"negative score", [](CGameSlot& s) { s.score = -1; }, [](const CGameSlot& s) { return s.score == 0; },
         "score -1 is out of range; 0 is used"},
        {"a counter that would overflow", [](CGameSlot& s) { s.music_plays = INT_MAX; },
         [](const CGameSlot& s) { return s.music_plays == 1000000; }, "music count 2147483647 is out of range"},
        {"unknown resource and credit types", [](CGameSlot& s) { s.collect[9] = 5; s.bonus[3] = 5; s.bonus[12] = 40; },
         [](const CGameSlot& s) { return s.collect.count(9) == 0 && s.bonus.count(3) == 0 && s.bonus.at(12) == 40; },
         "resource of unknown type 9 is left out"},
        {"a citizen the game does not have",
         [](CGameSlot& s) { s.people[999999] = ManState{true, 0, {}, {}, true}; s.people[105] = ManState{true, 2, {}, {}, false}; },
         [](const CGameSlot& s) { return s.people.count(999999) == 0 && s.people.count(105) == 1; },
         "the citizen of construction 999999 is none of the game's; he is left out"},
    };
    for (const MendCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameSlot slot = Playing();
        c.damage(slot);
        LogWatch log;
        EXPECT_GE(CheckGameSlot(slot, "Ann"), 1);
        EXPECT_TRUE(c.mended(slot));
        EXPECT_TRUE(log.Has(std::string("Warning: profile \"Ann\", game \"current_game\": ") + c.log)) << log.Text();
        // What is mended needs no second mending.
        EXPECT_EQ(CheckGameSlot(slot, "Ann"), 0);
    }
}

TEST_F(SlotCheck, GamesTheProgramWritesAreTakenAsTheyAre)
{
    std::vector<CGameSlot> slots;
    CGameSlot fresh;   // a profile's slot before any game
    slots.push_back(fresh);
    CGameSlot started = Playing();   // a game started in the selector, not yet entered
    started.Reset();
    slots.push_back(started);
    for (int32_t state = upsNextLevel; state <= upsToShop; ++state) {
        CGameSlot s = Playing();
        s.play_state = state;
        s.bonus_level = state >= upsNextBonus && state <= upsBonusFinished ? 1 : -1;
        s.statistics.field_saved = s.HasSavedLevel() || s.HasSavedBonusLevel();
        slots.push_back(s);
    }
    CGameSlot last = Playing();   // the game completed at the last level of the last episode
    last.game_state = ugsCompleted;
    last.play_state = upsNone;
    last.episode = 1;
    last.level = 9;
    last.epoch = 6;
    last.collect = {{1, INT_MAX}, {2, -20}, {3, 0}};
    last.bonus = {{10, 1600}, {17, 0}};
    last.lives = INT_MAX;
    last.score = INT_MAX;
    last.people = {{101, ManState{true, 3, {5}, {}, true}}, {105, ManState{true, 0, {}, {12}, false}}};
    slots.push_back(last);
    LogWatch log;
    for (CGameSlot& slot : slots) {
        const CGameSlot before = slot;
        EXPECT_EQ(CheckGameSlot(slot, "Ann"), 0) << slot.play_state;
        EXPECT_EQ(slot, before);
    }
    EXPECT_EQ(log.Text().find("Warning"), std::string::npos) << log.Text();
}

// A file with a value out of range is loaded mended, and the file as it was is kept beside it.
// A number whose text is not wholly a whole number in the int range is a value the game cannot use:
// it takes the attribute's default with a log line naming it, and the file is kept as it was.
TEST_F(SlotCheck, NumbersThatAreNotWholeAreMendedAndTheFileIsKept)
{
    const std::string path = dir / "Profiles.xml";
    const std::string text = "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" w_param_1=\"2.5\">"
                             "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"4\" "
                             "epoch=\"1.5e9\"><Resources><Base lives=\"NaN\" score=\" 12junk\"/>"
                             "<Collect type=\"1\" amount=\"1e40\"/><Collect type=\"2\" amount=\"99999999999\"/>"
                             "<Collect type=\"3\" amount=\"-40\"/></Resources></Game></Profile></Profiles>";
    WriteText(path, text);
    CProfiles profiles;
    LogWatch log;
    ASSERT_TRUE(profiles.Load(path));
    const CGameSlot& game = profiles.GetProfile("Ann").GetGame(kCurrentGameSlot);
    EXPECT_EQ(game.epoch, 0);
    EXPECT_EQ(game.lives, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.collect, (std::map<int32_t, int32_t>{{1, 0}, {2, 0}, {3, -40}}));
    EXPECT_EQ(game.level, 4);
    EXPECT_EQ(profiles.GetProfile("Ann").Settings().w_param_1, 0);
    for (const char* line : {"profile \"Ann\": w_param_1 \"2.5\" is not a whole number; 0 is used.",
                             "profile \"Ann\", game \"current_game\": epoch \"1.5e9\" is not a whole number; 0 is used.",
                             "game \"current_game\": lives \"NaN\" is not a whole number; 0 is used.",
                             "game \"current_game\": score \" 12junk\" is not a whole number; 0 is used.",
                             "game \"current_game\": amount \"1e40\" is not a whole number; 0 is used.",
                             "game \"current_game\": amount \"99999999999\" is not a whole number; 0 is used.",
                             "held 6 value(s) the game cannot use; they are mended, the file as it was is kept as"})
        EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), text);
}

// Hostile citizens: a flag that is neither 0 nor 1 takes its default, a citizen given twice is read
// once (the later), one of a construction the game has no citizen for is left out; each is said, and
// the file is kept as it was.
TEST_F(SlotCheck, HostileCitizensAreMendedWithALogLine)
{
    const std::string path = dir / "Profiles.xml";
    const std::string text = "<Profiles active_user=\"Ann\"><Profile name=\"Ann\">"
                             "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" level=\"4\"><People>"
                             "<Man construct_id=\"999999\" is_can_exist=\"1\" is_acquired=\"1\"/>"
                             "<Man construct_id=\"101\" is_can_exist=\"1\" is_acquired=\"7\"/>"
                             "<Man construct_id=\"105\" is_can_exist=\"1\" if_counter=\"1\"/>"
                             "<Man construct_id=\"105\" is_can_exist=\"1\" if_counter=\"2\"/>"
                             "</People></Game></Profile></Profiles>";
    WriteText(path, text);
    CProfiles profiles;
    LogWatch log;
    ASSERT_TRUE(profiles.Load(path));
    const CGameSlot& game = profiles.GetProfile("Ann").GetGame(kCurrentGameSlot);
    EXPECT_EQ(game.people, (std::map<int32_t, ManState>{{101, ManState{true, 0, {}, {}, false}},
                                                         {105, ManState{true, 2, {}, {}, false}}}));
    for (const char* line : {"game \"current_game\": is_acquired \"7\" is not 0 or 1; 0 is used.",
                             "game \"current_game\": the citizen of construction 105 is given twice; the later one is used.",
                             "game \"current_game\": the citizen of construction 999999 is none of the game's; he is left out.",
                             "held 3 value(s) the game cannot use; they are mended, the file as it was is kept as"})
        EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), text);
}

// A profile that holds values the game cannot use gives way to its clean self in the previous
// version: the log says so, the file is kept as it was, and the next save leaves the previous version
// as it is. Without a clean previous version the profile is read mended, as before.
TEST_F(SlotCheck, AFileThatNeedsMendingGivesWayToACleanPreviousVersion)
{
    const std::string path = dir / "Profiles.xml";
    const std::string previous_path = PreviousVersionPath(path);
    {
        CProfiles p;
        p.Load(path);
        p.AddProfile("Ann");
        ASSERT_TRUE(p.Save());
        ASSERT_TRUE(p.Save());   // the first save is the previous version now
    }
    const std::string hostile = "<Profiles active_user=\"Ann\"><Profile name=\"Ann\">"
                                "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" level=\"4\">"
                                "<Resources><Base lives=\"NaN\" score=\"-7\"/></Resources></Game></Profile></Profiles>";
    WriteText(path, hostile);
    const std::string previous = ReadTextFile(previous_path);
    CProfiles p;
    LogWatch log;
    ASSERT_TRUE(p.Load(path));
    ASSERT_TRUE(p.HasProfile("Ann"));
    EXPECT_FALSE(p.GetProfile("Ann").HasGame(kCurrentGameSlot));   // the clean save had no game yet
    EXPECT_TRUE(log.Has("Warning: profiles file '" + path + "' held 2 value(s) the game cannot use; they are mended, the "
                        "file as it was is kept as '" + path + ".bad-1'."))
        << log.Text();
    EXPECT_TRUE(log.Has("Warning: profile \"Ann\" needs mending; it is taken from the previous version, where it reads "
                        "clean."))
        << log.Text();
    EXPECT_FALSE(log.Has("lives \"NaN\"")) << log.Text();   // values not used are not mended
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), hostile);

    ASSERT_TRUE(p.Save());
    EXPECT_EQ(ReadTextFile(previous_path), previous);
    EXPECT_TRUE(log.Has("Warning: profiles file '" + path + "' needs mending (kept as '" + path +
                        ".bad-1'); the previous version stays as it is."))
        << log.Text();
    EXPECT_FALSE(std::filesystem::exists(path + ".bad-2"));

    // A previous version that needs mending as well gives no better save: the file is read mended.
    WriteText(path, hostile);
    WriteText(previous_path, hostile);
    CProfiles mended;
    ASSERT_TRUE(mended.Load(path));
    EXPECT_EQ(mended.GetProfile("Ann").GetGame(kCurrentGameSlot).level, 4);
    EXPECT_TRUE(log.Has("lives \"NaN\" is not a whole number; 0 is used.")) << log.Text();
}

// Names read from the file get the checks of a typed name: one a player could not type (far too
// long, control characters, refused punctuation) is read under a name that passes them, keeps its
// game, stays the active player, and the file is kept. A name in other letters is another player's.
TEST_F(SlotCheck, NamesAPlayerCouldNotTypeAreMended)
{
    const std::string path = dir / "Profiles.xml";
    const std::string huge(100000, 'W');
    const std::string text = "<Profiles active_user=\"" + huge + "\"><Profile name=\"" + huge +
                             "\"><Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" level=\"4\"/></Profile>"
                             "<Profile name=\"Ann\"/><Profile name=\"ANN\"/><Profile name=\"a/b&#9;c\"/>"
                             "<Profile name=\"...\"/><Profile name=\"Bob\"/></Profiles>";
    WriteText(path, text);
    CProfiles profiles;
    LogWatch log;
    ASSERT_TRUE(profiles.Load(path));
    std::vector<std::string> names;
    profiles.GetNames(names);
    const std::string cut(kMaxProfileNameLength - 4, 'W');
    EXPECT_EQ(names, (std::vector<std::string>{"ANN", "Ann", "Bob", "Player", cut, "abc"}));
    for (const std::string& name : names) EXPECT_TRUE(IsValidProfileName(name)) << name;
    EXPECT_EQ(profiles.GetActiveName(), cut);
    EXPECT_EQ(profiles.GetProfile(cut).GetGame(kCurrentGameSlot).level, 4);
    EXPECT_TRUE(log.Has("profile name \"" + std::string(40, 'W') + "...\" is not a name a player could type; it is read as \"" +
                        cut + "\"."))
        << log.Text();
    EXPECT_FALSE(log.Has("profile name \"ANN\"")) << log.Text();
    EXPECT_TRUE(log.Has("held 3 value(s) the game cannot use"));
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), text);
}

// Names compare byte for byte, case included: "Bob" and "bob" are two players, both read with their
// games; the file is no damage and does not give way to its previous version.
TEST_F(SlotCheck, NamesThatDifferOnlyInCaseAreTwoPlayers)
{
    const std::string path = dir / "Profiles.xml";
    const auto game = [](int level) {
        return "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" level=\"" + std::to_string(level) +
               "\"/>";
    };
    WriteText(PreviousVersionPath(path),
              "<Profiles active_user=\"Bob\"><Profile name=\"Bob\">" + game(2) + "</Profile></Profiles>");
    const std::string text = "<Profiles active_user=\"bob\"><Profile name=\"Bob\">" + game(3) +
                             "</Profile><Profile name=\"bob\">" + game(7) + "</Profile></Profiles>";
    WriteText(path, text);
    CProfiles profiles;
    LogWatch log;
    ASSERT_TRUE(profiles.Load(path));
    std::vector<std::string> names;
    profiles.GetNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Bob", "bob"}));
    EXPECT_EQ(profiles.GetActiveName(), "bob");
    EXPECT_EQ(profiles.GetProfile("Bob").GetGame(kCurrentGameSlot).level, 3);
    EXPECT_EQ(profiles.GetProfile("bob").GetGame(kCurrentGameSlot).level, 7);
    EXPECT_FALSE(log.Has("Warning")) << log.Text();
    EXPECT_FALSE(std::filesystem::exists(path + ".bad-1"));
    EXPECT_EQ(ReadTextFile(path), text);
}

TEST_F(SlotCheck, AMendedFileIsKeptAsItWasAndTheProfileKeepsItsGame)
{
    const std::string path = dir / "Profiles.xml";
    const std::string text = "<Profiles active_user=\"Ann\"><Profile name=\"Ann\">"
                             "<Game alias=\"current_game\" game_state=\"2\" play_state=\"2\" episode=\"0\" level=\"999\" "
                             "epoch=\"-1\">"
                             "<Resources><Base lives=\"2\" score=\"777\"/></Resources></Game></Profile></Profiles>";
    WriteText(path, text);
    CProfiles profiles;
    LogWatch log;
    ASSERT_TRUE(profiles.Load(path));
    const CProfile& ann = profiles.GetProfile("Ann");
    EXPECT_EQ(ann.GetGame(kCurrentGameSlot).level, 11);
    EXPECT_EQ(ann.GetGame(kCurrentGameSlot).score, 777);
    EXPECT_EQ(ann.GetGame(kCurrentGameSlot).epoch, 0);
    EXPECT_TRUE(log.Has("held 2 value(s) the game cannot use; they are mended, the file as it was is kept as '" + path +
                        ".bad-1'"))
        << log.Text();
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), text);
    // The mend is written at once: loaded again, the file reads as mended and needs no second copy.
    EXPECT_NE(ReadTextFile(path), text);
    ASSERT_TRUE(profiles.Load(path));
    EXPECT_EQ(profiles.GetProfile("Ann").GetGame(kCurrentGameSlot).level, 11);
    EXPECT_FALSE(std::filesystem::exists(path + ".bad-2"));
}

// What a save leaves and what a load then reads, by the state of the file and of its previous version.
TEST_F(SlotCheck, APlayerFileThatCannotBeReadGivesWayToItsPreviousVersion)
{
    const std::string path = dir / "Profiles.xml";
    const std::string damaged = Scrambled("<Profiles><Profile name=\"Cy\"");
    const auto save = [&](const char* name) {
        CProfiles p;
        p.Load(path);
        p.AddProfile(name);
        ASSERT_TRUE(p.Save());
    };
    struct Case {
        const char* name;
        std::function<void()> before_load;
        std::vector<std::string> names;   // the profiles read
        const char* log;
    };
    const Case cases[] = {
        {"a good file is read", [] {}, {"Ann", "Bob"}, nullptr},
        {"a damaged file gives way to the previous version", [&] { WriteText(path, damaged); }, {"Ann"},
         "is damaged; its previous version"},
        {"a missing file gives way to the previous version", [&] { std::filesystem::remove(path); }, {"Ann"},
         "is missing; its previous version"},
        {"without a good previous version nothing is read",
         [&] {
             WriteText(path, damaged);
             WriteText(PreviousVersionPath(path), damaged);
         },
         {}, "cannot be read either"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        save("Ann");
        EXPECT_FALSE(std::filesystem::exists(PreviousVersionPath(path)));   // nothing to keep yet
        save("Bob");
        c.before_load();
        CProfiles p;
        LogWatch log;
        p.Load(path);
        std::vector<std::string> names;
        p.GetNames(names);
        EXPECT_EQ(names, c.names);
        if (c.log) {
            EXPECT_TRUE(log.Has(c.log)) << log.Text();
        }
        if (std::filesystem::exists(path + ".bad-1")) {
            EXPECT_EQ(ReadTextFile(path + ".bad-1"), damaged);
        }
    }
}

// A saved game in the middle of a level, with a city (a construction bought and upgraded, and one
// given, which has no price) and a citizen, and the level it was saved from: a 2 x 1 field whose left
// cell holds a stack of two tile layers.
const char* const kSavedLevelFile =
    "<Level><Config field_width=\"2\" field_height=\"1\"/><Field>"
    "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/></Cell>"
    "<Cell x=\"1\" y=\"0\" active=\"1\"><Group tile=\"1\"/></Cell></Field><State pos=\"1\"/></Level>";
const char* const kGameInALevel =
    "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\">"
    "<Game alias=\"current_game\" game_state=\"2\" play_state=\"3\" episode=\"0\" level=\"4\" bonus_level=\"-1\">"
    "<Resources><Base lives=\"2\" score=\"52597\"/><Collect type=\"1\" amount=\"150\"/></Resources>"
    "<City><Construction id=\"101\" bought=\"1\" upgrade=\"1\"/><Construction id=\"801\" bought=\"1\"/></City>"
    "<People><Man construct_id=\"105\" is_can_exist=\"1\"/></People>"
    "<Level><Timer elapsed_time=\"4000\" remained_time=\"50000\"/><Stats n_puzzles=\"1\"/>"
    "<Available_ball graph_type=\"3\"/><Available_ball graph_type=\"5\"/><Cell x=\"0\" y=\"0\" puzzle=\"1\"/>"
    "<Place x=\"0\" y=\"0\"/><Place x=\"1\" y=\"0\"/><Ball x=\"0\" y=\"0\" graph_type=\"3\"/>"
    "<Ball x=\"1\" y=\"0\" graph_type=\"5\"/></Level></Game></Profile></Profiles>";

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The game of kGameInALevel as the checks meet it: its level file, the ball types, the shop's
// constructions and the citizens.
void UseTheSavedLevel(const TempDir& dir)
{
    WriteText(dir / "Level.xml", kSavedLevelFile);
    std::vector<std::string> level_files(12);
    level_files[4] = dir / "Level.xml";
    SetPlayableEpisodes({{12, 2, level_files}, {10, 3}});
    SetBallTypeCheck([](int32_t graph_type) { return graph_type >= 1 && graph_type <= 20; });
    WriteText(dir / "ConstructionRes.xml", "<Resources><ResConstructoin type=\"101\" update_id=\"0\"/>"
                                           "<ResConstructoin type=\"101\" update_id=\"1\"/></Resources>");
    GetConstructionRes().Load(dir / "ConstructionRes.xml");
    SetKnownConstructions({101, 801});
}

// Damage of every kind a read mends, drops or refuses, made in kGameInALevel.
struct Damage {
    const char* name;
    const char* from;   // every occurrence in the clean file is replaced
    const char* to;
    const char* log;    // what a read of the damaged file alone says
};
const Damage kDamages[] = {
    {"a number that is not whole", "score=\"52597\"", "score=\"52597x\"", "score \"52597x\" is not a whole number"},
    {"a flag that is neither 0 nor 1", "not_show_hints=\"1\"", "not_show_hints=\"7\"", "not_show_hints \"7\" is not 0 or 1"},
    {"a level past the episode's", "level=\"4\"", "level=\"999\"", "level 999 is out of range; 11 is used"},
    {"an unknown play state", "play_state=\"3\"", "play_state=\"99\"", "play state 99 is unknown"},
    {"an unknown resource", "<Collect type=\"1\"", "<Collect type=\"9\"", "resource of unknown type 9 is left out"},
    {"negative lives", "lives=\"2\"", "lives=\"-2\"", "lives -2 is out of range; 0 is used"},
    {"a citizen given twice", "<People>", "<People><Man construct_id=\"105\" if_counter=\"9\"/>",
     "the citizen of construction 105 is given twice; the later one is used"},
    {"a citizen the game does not have", "construct_id=\"105\"", "construct_id=\"999999\"",
     "the citizen of construction 999999 is none of the game's"},
    {"a name a player could not type", "\"Ann\"", "\"A/nn\"", "profile name \"A/nn\" is not a name a player could type"},
    {"a profile given twice", "</Profiles>",
     "<Profile name=\"Ann\"><Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" level=\"5\">"
     "<Resources><Base lives=\"3\" score=\"11\"/></Resources></Game></Profile></Profiles>",
     "profile \"Ann\" is given twice; the later one is used"},
    {"a game given twice", "</Profile>", "<Game alias=\"current_game\" game_state=\"1\"/></Profile>",
     "game \"current_game\": the game is given twice; the later one is used"},
    {"a saved cell outside the field", "<Place x=\"1\"", "<Place x=\"99\"",
     "the saved level is damaged (its cell (99, 0) is not a cell of the field); the level starts afresh"},
    {"an unknown ball type", "graph_type=\"5\"", "graph_type=\"250\"",
     "the saved level is damaged (its ball type 250 is unknown)"},
    {"a negative clock", "remained_time=\"50000\"", "remained_time=\"-5\"",
     "the saved level is damaged (its time or moves left are negative)"},
    {"a tile stack the level does not have", "<Cell x=\"0\" y=\"0\" puzzle", "<Cell x=\"1\" y=\"0\" puzzle",
     "the saved level is damaged (its tile stack at (1, 0) is not one of the level's)"},
    {"a construction the shop does not sell", "<Construction id=\"101\"", "<Construction id=\"777\"",
     "construction 777 is none of the shop's; it is left out"},
    {"an upgrade past the last", "upgrade=\"1\"", "upgrade=\"9\"",
     "construction 101 at upgrade level 9 is out of range; 1 is used"},
    {"a profile without a name", "name=\"Ann\"", "name=\"\"", "profile #1 has no name; it is left out"},
};

// Whatever a read would mend, drop or refuse counts: Ann is taken from the clean previous version
// (also when her name was lost), the damaged file is kept as it was, and two saves later the clean
// progress is still in the file. Read without a previous version, the damaged file says what it
// mends.
TEST_F(SlotCheck, DamageOfEveryKindGivesWayToTheCleanPreviousVersion)
{
    UseTheSavedLevel(dir);
    for (const Damage& c : kDamages) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder / "Profiles.xml";
        WriteText(path, kGameInALevel);
        CGameSlot clean;
        {
            CProfiles p;
            ASSERT_TRUE(p.Load(path));
            ASSERT_FALSE(std::filesystem::exists(path + ".bad-1"));   // the fixture itself is clean
            clean = p.GetProfile("Ann").GetGame(kCurrentGameSlot);
            ASSERT_TRUE(clean.statistics.field_saved);
            ASSERT_TRUE(p.Save());
            ASSERT_TRUE(p.Save());   // the program's own file is the previous version now
        }
        const std::string damaged = ReplacedAll(kGameInALevel, c.from, c.to);
        ASSERT_NE(damaged, kGameInALevel);
        WriteText(path, damaged);

        LogWatch log;
        CProfiles p;
        ASSERT_TRUE(p.Load(path));
        EXPECT_TRUE(log.Has("Warning: profiles file '" + path + "' held ")) << log.Text();
        EXPECT_TRUE(log.Has("Warning: profile \"Ann\" ")) << log.Text();
        EXPECT_TRUE(log.Has("is taken from the previous version, where it reads clean")) << log.Text();
        EXPECT_EQ(ReadTextFile(path + ".bad-1"), damaged);
        ASSERT_TRUE(p.HasProfile("Ann"));
        EXPECT_EQ(p.GetProfile("Ann").GetGame(kCurrentGameSlot), clean);
        ASSERT_TRUE(p.Save());
        ASSERT_TRUE(p.Save());
        CProfiles back;
        ASSERT_TRUE(back.Load(path));
        ASSERT_TRUE(back.HasProfile("Ann"));
        EXPECT_EQ(back.GetProfile("Ann").GetGame(kCurrentGameSlot), clean);

        TempDir alone;
        WriteText(alone / "Profiles.xml", damaged);
        CProfiles mended;
        ASSERT_TRUE(mended.Load(alone / "Profiles.xml"));
        EXPECT_TRUE(log.Has(c.log)) << log.Text();
        EXPECT_TRUE(std::filesystem::exists(alone / "Profiles.xml.bad-1"));
    }
}

// Damage of every kind with no clean previous version (the file's first damage, or a saved level
// that no longer fits a level file an update changed, in the previous version as well): the read
// mends it and writes the mend at once, the file as it was kept aside, the mended file becoming
// the previous version too. A save later and after a second damage, the mended progress is there.
TEST_F(SlotCheck, AMendWithoutACleanPreviousVersionIsWrittenAtOnceAndKeptAsThePreviousVersion)
{
    UseTheSavedLevel(dir);
    for (const Damage& c : kDamages) {
        // Every other kind with its previous version damaged the same way, so that both ways are met
        // by many kinds without a write of every kind twice.
        const bool previous_damaged = (&c - kDamages) % 2 == 1;
        SCOPED_TRACE(std::string(c.name) + (previous_damaged ? ", the previous version damaged the same way" : ""));
        TempDir folder;
        const std::string path = folder / "Profiles.xml";
        const std::string previous = PreviousVersionPath(path);
        const std::string damaged = ReplacedAll(kGameInALevel, c.from, c.to);
        WriteText(path, damaged);
        if (previous_damaged) WriteText(previous, damaged);

        LogWatch log;
        CProfiles p;
        ASSERT_TRUE(p.Load(path));
        EXPECT_TRUE(log.Has(c.log)) << log.Text();
        const std::map<std::string, CProfile> mended = p.GetProfiles();
        const std::string active = p.GetActiveName();
        EXPECT_EQ(ReadTextFile(path + ".bad-1"), damaged);
        if (previous_damaged) {
            EXPECT_EQ(ReadTextFile(previous + ".bad-1"), damaged);
        }
        // Read alone, without a word, each holds the mended profiles.
        const auto holds_the_mend = [&](const std::string& file) {
            LogWatch quiet;
            CProfiles back;
            const bool read = back.Load(file);
            EXPECT_FALSE(quiet.Has("Warning")) << quiet.Text();
            return read && back.GetProfiles() == mended && back.GetActiveName() == active;
        };
        EXPECT_TRUE(holds_the_mend(path));
        EXPECT_TRUE(holds_the_mend(previous));

        ASSERT_TRUE(p.Save());
        EXPECT_TRUE(holds_the_mend(previous));
        EXPECT_FALSE(std::filesystem::exists(path + ".bad-2"));
        WriteText(path, "a disk that lost its sectors");
        LogWatch second;
        CProfiles after;
        ASSERT_TRUE(after.Load(path));
        EXPECT_EQ(after.GetProfiles(), mended);
        EXPECT_FALSE(second.Has(c.log)) << second.Text();
    }
}

// A file damaged on disk after it was read is kept aside by the next save, which leaves the previous
// version as it was; the hiscores keep theirs the same way.
TEST_F(SlotCheck, ASaveOverADamagedFileKeepsItAsideAndThePreviousVersionStays)
{
    const std::string path = dir / "Hiscores.xml";
    CHiscores tables;
    tables.Load(path);
    tables.AddChampion(httScore, HiscoreRow{"Ann", 100});
    ASSERT_TRUE(tables.Save());
    tables.AddChampion(httScore, HiscoreRow{"Bob", 200});
    ASSERT_TRUE(tables.Save());
    const std::string previous = ReadTextFile(PreviousVersionPath(path));
    WriteText(path, "garbage");
    tables.AddChampion(httScore, HiscoreRow{"Cy", 300});
    LogWatch log;
    ASSERT_TRUE(tables.Save());
    EXPECT_TRUE(log.Has("hiscores file '" + path + "' cannot be read; kept as '" + path + ".bad-1'")) << log.Text();
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), "garbage");
    EXPECT_EQ(ReadTextFile(PreviousVersionPath(path)), previous);
    CHiscores back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.GetChampionTable(httScore).rows.size(), 3u);
    // Damaged now, the hiscores read the previous version: Ann alone.
    WriteText(path, "garbage");
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.GetChampionTable(httScore).rows.size(), 1u);
    EXPECT_EQ(back.GetChampionTable(httScore).rows.front().name, "Ann");
}

} // namespace
