// The automatic player's report: its checks on made-up games (the game won with its city finished, an
// epoch against its window, the levels outside their clock range against the clock table), what its memory section says, and the
// report of whole games recorded at several paces (tools/playthrough).
#include "e2e_util.h"
#include "playthrough_report.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// A made-up game of two episodes (twelve levels, then ten), every level won with the clock share
// given, and the epochs built after the given numbers of levels played (a bonus level played after the
// first epoch's level when asked).
playthrough::Run MadeUpGame(std::vector<int> built_after, bool bonus_after = false)
{
    playthrough::Run run;
    run.episode_levels = {12, 10};
    for (int e = 0; e < 2; ++e)
        for (int l = 0; l < run.episode_levels[size_t(e)]; ++l) {
            playthrough::LevelRow r;
            r.episode = e;
            r.level = l;
            r.clock = 100;
            r.time_left = e == 0 ? 50 : 30;
            run.levels.push_back(r);
            if (bonus_after && int(run.levels.size()) == built_after[0]) {
                playthrough::LevelRow b = r;
                b.bonus = true;
                run.levels.push_back(b);
                ++built_after[0];
            }
        }
    for (size_t epoch = 0; epoch < built_after.size(); ++epoch) run.epochs.push_back({int(epoch), built_after[epoch], {}});
    return run;
}

// Where an epoch was built against its window: from the middle of its episode to the first level of the
// next (the last epoch: by the game's end), and the last third of its own episode (the last epoch before
// the game's last level), which the report shows at the fitted pace.
TEST(PlaythroughReport, PlacesEachEpochAgainstItsWindowAndTheLastThirdOfItsEpisode)
{
    using playthrough::Window;
    struct Case {
        Window window;
        int built_after;   // levels played when the first epoch was built
        bool bonus_after;  // a bonus level was played between the level and the city
        bool early, late;
        int levels_out;
    } const cases[] = {{Window::kLastThird, 6, false, true, false, 3},  {Window::kLastThird, 8, false, true, false, 1},
                       {Window::kLastThird, 9, false, false, false, 0}, {Window::kLastThird, 12, true, false, false, 0},
                       {Window::kLastThird, 13, false, false, true, 1}, {Window::kBroad, 5, false, true, false, 1},
                       {Window::kBroad, 6, false, false, false, 0},     {Window::kBroad, 13, false, false, false, 0},
                       {Window::kBroad, 15, false, false, true, 2}};
    for (const Case& c : cases) {
        const playthrough::Run run = MadeUpGame({c.built_after}, c.bonus_after);
        const std::vector<playthrough::EpochPlace> places = playthrough::PlaceEpochs(run, c.window);
        ASSERT_EQ(places.size(), 1u);
        const std::string which = (c.window == Window::kBroad ? "broad, built after " : "last third, built after ") +
                                  std::to_string(c.built_after);
        EXPECT_EQ(places[0].early, c.early) << which;
        EXPECT_EQ(places[0].late, c.late) << which;
        EXPECT_EQ(places[0].levels_out, c.levels_out) << which;
        EXPECT_EQ(playthrough::MisplacedEpochs(run, c.window).size(), c.early || c.late ? 1u : 0u) << which;
    }
    EXPECT_EQ(playthrough::MisplacedEpochs(MadeUpGame({3}))[0],
              "epoch 1 built after episode 1 level 3, 3 levels before its window (episode 1 level 6 to episode 2 level 1)");
    // The last third of an episode of ten levels starts at its seventh, its second half at its fifth.
    EXPECT_EQ(playthrough::LastThirdStart(10), 6);
    EXPECT_EQ(playthrough::LastThirdStart(12), 8);
    EXPECT_EQ(playthrough::MiddleStart(10), 4);
    EXPECT_EQ(playthrough::MiddleStart(12), 5);
    // The last epoch: before the game's last level in the last third, by the game's end in the window.
    for (const auto& [window, built_after, late] : {std::tuple{Window::kLastThird, 21, false}, std::tuple{Window::kLastThird, 22, true},
                                                    std::tuple{Window::kBroad, 22, false}}) {
        const std::vector<playthrough::EpochPlace> places = playthrough::PlaceEpochs(MadeUpGame({10, built_after}), window);
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[1].late, late) << "built after " << built_after;
        EXPECT_FALSE(places[1].early);
    }
}

// A whole game's checks: won with the city finished, each epoch in its window save one that misses it
// by up to two levels; the last third of each episode reported at the fitted pace, never failing it.
TEST(PlaythroughReport, JudgesAWholeGameByItsCityAndItsEpochsInTheirWindow)
{
    struct Case {
        const char* what;
        std::vector<int> built_after;   // levels played when each epoch was built (window: 6 to 13, 17 to 22)
        int think_ms;
        const char* failure;            // the game's first failure, empty when it passes
    } const cases[] = {
        {"every epoch in its window", {8, 20}, 3000, ""},
        {"in the window, before the last third at the fitted pace", {7, 18}, 2500, ""},
        {"one epoch two levels early", {4, 20}, 2500, ""},
        {"one epoch two levels late", {15, 20}, 2000, ""},
        {"one epoch three levels early", {3, 20}, 3000,
         "epoch 1 built after episode 1 level 3, 3 levels before its window (episode 1 level 6 to episode 2 level 1), "
         "more than 2 levels"},
        {"two epochs a level early", {5, 16}, 2500,
         "epoch 1 built after episode 1 level 5, 1 level before its window (episode 1 level 6 to episode 2 level 1), "
         "one of 2 epochs outside their window (at most 1)"},
        {"the city unfinished", {8}, 3000, "epoch 2 not built"},
    };
    for (const Case& c : cases) {
        playthrough::Run run = MadeUpGame(c.built_after);
        run.games_won = 1;
        const std::vector<std::string> failures = playthrough::GameFailures(run, c.think_ms);
        EXPECT_EQ(failures.empty() ? "" : failures[0], c.failure) << c.what;
        const std::string report = playthrough::FormatReport(run, c.think_ms);
        const std::string result = *c.failure ? std::string("- result: FAILED: ") + c.failure : "- result: passed";
        EXPECT_NE(report.find(result), std::string::npos) << c.what << "\n" << report;
        EXPECT_NE(report.find(". Judged: the game won with the city finished; each epoch built from the middle of its own "
                              "episode to the first level of the next, at most 1 epoch of a game outside that window and "
                              "by at most 2 levels"),
                  std::string::npos)
            << c.what << "\n" << report;
    }
    // At the fitted pace the last third is reported beside the result.
    playthrough::Run run = MadeUpGame({7, 20});
    run.games_won = 1;
    const std::string report = playthrough::FormatReport(run, 2500);
    EXPECT_NE(report.find("- result: passed."), std::string::npos) << report;
    EXPECT_NE(report.find("- the last third of each episode (reported, not judged): 1 of 2 epochs built in it; epoch 1 built "
                          "after episode 1 level 7, 2 levels before the last third of its episode (episode 1 level 9 to "
                          "episode 1 level 12)\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(playthrough::FormatReport(run, 3000).find("the last third of each episode"), std::string::npos);
}

// The levels whose clock left falls outside its range, judged against the clock table at the fitted pace only.
TEST(PlaythroughReport, RefusesTooManyClocksOutsideTheirRangeAtTheFittedPace)
{
    playthrough::Run run = MadeUpGame({10, 20});
    run.games_won = 1;
    run.levels[0].time_left = 80;    // first episode: more than 70 % left
    run.levels[1].time_left = 20;    // first episode: less than a quarter left
    run.levels[2].time_left = 70;    // at the edge: within
    run.levels[12].time_left = 61;   // later: more than 60 % left
    run.levels[13].time_left = 9;    // later: less than a tenth
    run.levels[14].time_left = 10;   // at the edge: within
    const std::vector<std::string> out = playthrough::PaceShortfalls(run);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "episode 1 level 1: 80 % of the clock left, 25 to 70 % wanted");
    EXPECT_EQ(out[1], "episode 1 level 2: 20 % of the clock left, 25 to 70 % wanted");
    EXPECT_EQ(out[2], "episode 2 level 1: 61 % of the clock left, 10 to 60 % wanted");
    EXPECT_EQ(out[3], "episode 2 level 2: 9 % of the clock left, 10 to 60 % wanted");
    // Four outside: too many where the table predicts one (a margin of one), not where it predicts three,
    // and never at a pace the table was not made at.
    struct Table {
        double outside;
        int think_ms;
        const char* result;
    } const tables[] = {{1.0, 2500, "result: FAILED: 4 levels outside their clock range; the clock table predicts 1.0 of 22, "
                                    "at most 2 allowed at 2500 ms (a margin of 1)"},
                        {3.0, 2500, "result: passed"},
                        {1.0, 3000, "result: passed"}};
    for (const Table& t : tables) {
        run.clocks = {true, 22, t.outside, 0.5};
        EXPECT_EQ(playthrough::TooManyOutside(run, t.think_ms), t.outside < 2.0 && t.think_ms == 2500);
        EXPECT_NE(playthrough::FormatReport(run, t.think_ms).find(t.result), std::string::npos) << t.result;
    }
}

// The clock table's prediction: each level's share of runs outside its range, summed, and the
// standard deviation of that count.
TEST(PlaythroughReport, ReadsWhatTheClockTablePredicts)
{
    const std::string path = ::testing::TempDir() + "/clocks.md";
    std::ofstream(path) << "# The casual player's runs\n\n| level | clock (s) | runs in the casual range |\n|---|---|---|\n"
                           "| Levels\\E01\\L01.xml | 250 | 150 of 200 |\n| Levels\\E01\\L02.xml | 250 | 200 of 200 |\n"
                           "| Levels\\E01\\L03.xml | 440 | 100 of 200 |\n\n300 of 600 runs end in their range.\n";
    const playthrough::ClockTable t = playthrough::ReadClockTable(path);
    EXPECT_TRUE(t.read);
    EXPECT_EQ(t.levels, 3);
    EXPECT_DOUBLE_EQ(t.outside, 0.75);
    EXPECT_DOUBLE_EQ(t.deviation, std::sqrt(0.25 * 0.75 + 0.5 * 0.5));
    EXPECT_EQ(playthrough::OutsideMargin(t), 2);
    EXPECT_FALSE(playthrough::ReadClockTable(path + ".missing").read);
}

// The report of three paces fails on any pace whose game ends with the city unfinished or builds an
// epoch outside its window, and shows each pace's epochs and what was left at the end.
TEST(PlaythroughReport, ThreePacesFailWhenAnyLeavesTheCityUnfinishedOrAnEpochOutsideItsWindow)
{
    const auto won = [](std::vector<int> built_after) {
        playthrough::Run run = MadeUpGame(std::move(built_after));
        run.games_won = 1;
        run.epochs.back().left[1] = 1234;
        return run;
    };
    std::vector<playthrough::PaceRun> paces = {{2000, won({7, 18})}, {2500, won({10, 20})}, {3000, won({13, 22})}};
    EXPECT_TRUE(playthrough::PacesFailures(paces).empty());
    std::string report = playthrough::FormatPaces(paces);
    EXPECT_NE(report.find("- result: passed. Judged: at every pace, the game won with the city finished;"), std::string::npos)
        << report;
    EXPECT_NE(report.find("- at 2500 ms, the last third of each episode (reported, not judged): 2 of 2 epochs built in it\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("| 3000 ms | yes | E2 L1 / E2 L10 | 1234/0/0 |"), std::string::npos) << report;
    EXPECT_NE(report.find("## Epochs at 2000 ms"), std::string::npos);
    EXPECT_NE(report.find("## The run at 2500 ms in full"), std::string::npos);

    // The slow pace plays its last level with the city unfinished; the fast one builds its first epoch
    // three levels early.
    paces[2].run = MadeUpGame({13});
    paces[2].run.failure = "the last level was played with the city unfinished (epoch 2)";
    paces[0].run = won({3, 18});
    const std::vector<std::string> failures = playthrough::PacesFailures(paces);
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0], "2000 ms: epoch 1 built after episode 1 level 3, 3 levels before its window (episode 1 level 6 to "
                           "episode 2 level 1), more than 2 levels");
    EXPECT_EQ(failures[1], "3000 ms: the last level was played with the city unfinished (epoch 2)");
    EXPECT_EQ(failures[2], "3000 ms: epoch 2 not built");
    EXPECT_EQ(failures[3], "3000 ms: the game was not won");
    report = playthrough::FormatPaces(paces);
    EXPECT_NE(report.find("- result: FAILED: 2000 ms: epoch 1 built"), std::string::npos);
    EXPECT_NE(report.find("| 3000 ms | no | E2 L1 / not built |"), std::string::npos) << report;
}

// The report's memory section opens with what its figures were measured on, as the record says.
TEST(PlaythroughReport, SaysWhatItsMemoryWasMeasuredOn)
{
    const std::string level = "level 0 0 100 500 500 10 10 10 0 0 3 70000\n";
    struct Case {
        const char* display;
        const char* said;
    } const cases[] = {
        {"display x11 xvfb 1920 1080 1920 1080 full software\n",
         "Measured on: the x11 video driver, a virtual X server (Xvfb) of 1920x1080, the game full screen (1920x1080), "
         "the software renderer."},
        {"display dummy none 1024 768 800 600 window software\n",
         "Measured on: the dummy video driver, no display (the driver pretends 1024x768), the game in a window "
         "(800x600), the software renderer."},
        {"", "Measured on: not recorded."},
    };
    for (const Case& c : cases) {
        const playthrough::Run run = playthrough::ReadRun(c.display + level, "/nonexistent");
        EXPECT_NE(playthrough::FormatReport(run, 3000).find(std::string("## Memory\n\n") + c.said + "\n\nResident memory"),
                  std::string::npos)
            << c.said;
    }
}

// The report of whole games played at several paces (tools/playthrough): their records, given as
// ZF_PLAYTHROUGH_RECORDS="PACE=RECORD ...", made into one report (ZF_PLAYTHROUGH_REPORT) and checked.
TEST(PlaythroughPaces, ReportAndCheckTheRecordedPaces)
{
    const char* records = std::getenv("ZF_PLAYTHROUGH_RECORDS");
    if (!records || !*records) GTEST_SKIP() << "no records of paces given (ZF_PLAYTHROUGH_RECORDS)";
    std::vector<playthrough::PaceRun> paces;
    std::istringstream words(records);
    std::string word;
    const playthrough::ClockTable clocks = playthrough::ReadClockTable(playthrough::ClockTablePath());
    while (words >> word) {
        const size_t eq = word.find('=');
        ASSERT_NE(eq, std::string::npos) << "not PACE=RECORD: " << word;
        playthrough::PaceRun pace;
        pace.think_ms = std::atoi(word.substr(0, eq).c_str());
        pace.run = playthrough::ReadRun(ReadTextFile(word.substr(eq + 1)), GameDataDir());
        pace.run.clocks = clocks;
        paces.push_back(std::move(pace));
    }
    if (const char* path = std::getenv("ZF_PLAYTHROUGH_REPORT")) WriteText(path, playthrough::FormatPaces(paces));
    for (const std::string& failure : playthrough::PacesFailures(paces)) ADD_FAILURE() << failure;
}

} // namespace
