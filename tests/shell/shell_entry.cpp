// Program entry: the test start from the command line, the stages with their crash reports and
// exit codes, and the statistics page.
#include "support/shell_test_util.h"

#include "engine/base/engine_sehtrans.h"
#include "shell/main_cmdline.h"
#include "shell/main_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>

using namespace shell_test;

namespace {

TEST(Entry, CommandLineTestStartTable)
{
    // keys turns the test start on, and the line holds the episode and the level; bonus is 0 in
    // test mode and -1 otherwise, and -999 marks an episode that was never read.
    struct Row { bool keys; const char* line; bool test_mode; int episode, level, bonus; };
    const Row rows[] = {
        {false, "2 5", false, -999, 0, -1},
        {true, "2 5", true, 2, 5, 0},
        {true, "abc", true, -999, 0, 0},
        {true, "", false, -999, 0, -1},
        {true, "3", true, 3, 0, 0},
        {true, "2 5 9", true, 2, 5, 0},
        {true, "1 2 0", true, 1, 2, 0},
        {true, "  -1\t4", true, -1, 4, 0},
        {true, "7 x 3", true, 7, 0, 0},
        {true, "99999999999 -99999999999", true, INT_MAX, INT_MIN, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "keys " << r.keys << " line '" << r.line << "'");
        // The globals are reset for each row, so every row starts from the registered defaults.
        ResetGlobals();
        // A non-empty line gives test mode even with no number in it; reading stops at the first
        // word that is not a number, a third number is ignored, tabs and leading spaces are
        // skipped, and values past int are held at INT_MAX and INT_MIN.
        EXPECT_EQ(ApplyTestCommandLine(r.keys, r.line), r.test_mode);
        CVariableRegistry& vars = GetGlobalVars();
        EXPECT_EQ(vars.GetBool("test_mode"), r.test_mode);
        EXPECT_EQ(vars.GetInt("init_episode"), r.episode);
        EXPECT_EQ(vars.GetInt("init_level"), r.level);
        EXPECT_EQ(vars.GetInt("init_bonus_level"), r.bonus);
    }
    const char* argv[] = {"zerafine", "1", "2", "0"};
    // The program name in argv[0] is skipped and the rest joined with single spaces, so a lone
    // program name gives "".
    EXPECT_EQ(JoinCommandLine(4, const_cast<char**>(argv)), "1 2 0");
    EXPECT_EQ(JoinCommandLine(1, const_cast<char**>(argv)), "");
}

TEST(Entry, RegisteredVariablesKeepTheirValues)
{
    ResetGlobals();
    GetGlobalVars().SetInt("init_level", 5);
    // Registering keeps a value that is already set (5) and gives the variables not yet set their
    // defaults.
    RegisterGameVariables();
    EXPECT_EQ(GetGlobalVars().GetInt("init_level"), 5);
    EXPECT_EQ(GetGlobalVars().GetInt("city_start_state"), 0);
    EXPECT_EQ(GetGlobalVars().GetString("city_caller_scene"), "");
}

struct Thrown {
    const char* name;
    std::function<void()> raise;
    const char* line;
};

TEST(Entry, StageFailureTable)
{
    const Thrown kinds[] = {
        {"std::exception", [] { throw std::runtime_error("boom"); }, "Crush with exception raised: boom (WinMain)"},
        {"unknown", [] { throw 42; }, "Crush with unknown exception raised (WinMain)"},
        {"fault", [] { throw win32_exception("Division by zero", 0x1234, kCodeIntDivideByZero); },
         "Crush with exception raised: Division by zero (code C0000094) at 1234 (WinMain)"},
        {"access violation", [] { throw access_violation(0xBEEF, true, 0); },
         "Crush with exception raised: Access violation at BEEF: Bad write on 0 (WinMain)"},
    };
    for (int failing = 1; failing <= 7; ++failing) {
        for (const Thrown& kind : kinds) {
            SCOPED_TRACE(testing::Message() << "stage " << failing << ", " << kind.name);
            std::vector<int> ran;
            std::vector<std::function<void()>> stages;
            for (int s = 1; s <= 7; ++s)
                stages.push_back([&, s] {
                    ran.push_back(s);
                    // The crash stage reports the 1-based number of the stage that is running.
                    EXPECT_EQ(GetCrashStage(), s);
                    if (s == failing) kind.raise();
                });
            int failed_with = 0;
            LogWatch mark;
            // RunStages stops at the failing stage, returns its number and passes the same number
            // to the callback; the stages after it never run.
            EXPECT_EQ(RunStages(stages, [&](int stage) { failed_with = stage; }), failing);
            EXPECT_EQ(failed_with, failing);
            EXPECT_EQ(ran.size(), static_cast<size_t>(failing));
            const std::string log = mark.Text();
            // The line for the exception comes before the line that names the stage.
            EXPECT_TRUE(InOrder(log, {kind.line, "Application crushed on stage " + std::to_string(failing) + "."})) << log;
        }
    }
    std::vector<std::function<void()>> fine(7, [] {});
    // A run with no failure returns 0, never calls the callback, and resets the crash stage to 0.
    EXPECT_EQ(RunStages(fine, [](int) { FAIL(); }), 0);
    EXPECT_EQ(GetCrashStage(), 0);
}

TEST(Entry, CrashInTheSceneLoopIsReportedWithoutAStage)
{
    LogWatch mark;
    try {
        throw std::runtime_error("x");
    } catch (...) {
        // HandleCrash is called inside the catch so it can report the exception being handled;
        // with stage 0 it writes no stage line and returns 0.
        EXPECT_EQ(HandleCrash("CAppGame::RunGame", 0), 0);
    }
    EXPECT_NE(mark.Text().find("Crush with exception raised: x (CAppGame::RunGame)"), std::string::npos);
    EXPECT_EQ(mark.Text().find("Application crushed on stage"), std::string::npos);
}

TEST(EntryDeathTest, HardwareFaultInAStageExitsWithTheStage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer owns the fault signals";
#endif
    // The threadsafe style runs the child as a fresh process instead of a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        InstallSeTranslator();
        // The fault is raised in the fourth stage; with the translator installed the process must
        // exit with code 4, so reaching std::exit(0) would make the expectation fail.
        std::vector<std::function<void()>> stages = {[] {}, [] {}, [] {}, [] { std::raise(SIGFPE); }};
        RunStages(stages, nullptr);
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(4), "");
}

TEST(Entry, ExitCodesNeverReportAFailedLoopAsSuccess)
{
    EXPECT_EQ(ExitCodeOf(esNormal), 0);
    EXPECT_EQ(ExitCodeOf(esUserBreak), 0);
    EXPECT_EQ(ExitCodeOf(esFailed), ecAppFailed);
    EXPECT_EQ(ExitCodeOf(esCrashed), ecAppCrashed);
    EXPECT_EQ(ExitCodeOf(esNone), ecAppStrange);
    EXPECT_EQ(ExitCodeOf(esRunning), ecAppStrange);
    // Failure codes above 7 can never be mistaken for a stage number from 1 to 7 used as an exit
    // code, as in the death test.
    for (int code : {ecAppFailed, ecAppCrashed, ecAppStrange}) EXPECT_GT(code, 7);
}

TEST(Entry, StatisticsPageOnlyWithAHost)
{
    std::vector<std::string> opened;
    auto opener = [&](const std::string& url) {
        opened.push_back(url);
        // The opener reports failure for any URL that contains "fail".
        return url.find("fail") == std::string::npos;
    };
    LogWatch mark;
    // An empty host opens nothing, returns false and writes a log line.
    EXPECT_FALSE(OpenStatisticsPage("", opener));
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(mark.Text().find("no page opened"), std::string::npos);

    EXPECT_TRUE(OpenStatisticsPage("stats.example.org", opener));
    EXPECT_FALSE(OpenStatisticsPage("http://fail.example.org", opener));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://stats.example.org/stats/zerafine.html",
                                                "http://fail.example.org/stats/zerafine.html"}));
    EXPECT_NE(mark.Text().find("Fail 'open' launch http://fail.example.org/stats/zerafine.html"), std::string::npos);
}

} // namespace

// The command line answers help and the version by itself and refuses what the game does not
// take, before anything starts; the test start's numbers still start the game.
TEST(Entry, CommandLineAnswersOrStarts)
{
    // Code -1 means nothing was answered and the start goes on, 0 means help or the version was
    // printed to out, and 2 means refused with a message on err; help and version are accepted
    // only on their own, and up to three signed numbers are allowed.
    struct Case { std::vector<const char*> args; int code; const char* out; const char* err; } cases[] = {
        {{}, -1, "", ""},
        {{"0", "3"}, -1, "", ""},
        {{"2", "-5", "+1"}, -1, "", ""},
        {{"--help"}, 0, "Usage: zerafine", ""},
        {{"-h"}, 0, "ZERAFINE_DATA", ""},
        {{"--version"}, 0, "Zerafine ", ""},
        {{"-v"}, 0, "Zerafine ", ""},
        {{"--fullscreen"}, 2, "", "unknown argument '--fullscreen'"},
        {{"abc"}, 2, "", "Usage: zerafine"},
        {{"1", "2", "3", "4"}, 2, "", "unknown argument '4'"},
        {{"1", "--help"}, 2, "", "unknown argument '--help'"},
        {{"--version", "--help"}, 2, "", "unknown argument '--version'"},
        {{"-"}, 2, "", "unknown argument '-'"},
        {{"1x"}, 2, "", "unknown argument '1x'"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv {const_cast<char*>("zerafine")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(AnswerCommandLine(int(argv.size()), argv.data(), out, err), c.code) << c.args.size();
        // After writing, ftell gives the byte count; the file is rewound, that many bytes are read
        // back, and the file is closed.
        const auto text = [](std::FILE* f) {
            std::string t(size_t(std::ftell(f)), '\0');
            std::rewind(f);
            t.resize(std::fread(t.data(), 1, t.size(), f));
            std::fclose(f);
            return t;
        };
        const std::string o = text(out), e = text(err);
        // An empty expected text means the stream must be empty.
        EXPECT_TRUE(*c.out ? o.find(c.out) != std::string::npos : o.empty()) << o;
        EXPECT_TRUE(*c.err ? e.find(c.err) != std::string::npos : e.empty()) << e;
    }
}

// An installed program finds the game folder from where it lies; a build run where it was built
// (nothing beside it) uses the folder it was built with.
TEST(Entry, GameFolderBesideTheProgram)
{
    zftest::TempDir dir;
    namespace fs = std::filesystem;
    const std::string bin = dir.path() + "/prefix/bin";
    fs::create_directories(bin);
    // Only the folder that holds Settings passes as a game folder here; "empty" exists but has no
    // Settings in it.
    fs::create_directories(dir.path() + "/prefix/share/zerafine/Settings");
    fs::create_directories(dir.path() + "/prefix/share/empty");
    struct Case { std::string program, relative, want; } cases[] = {
        {bin, "../share/zerafine", dir.path() + "/prefix/share/zerafine"},
        {bin, "../share/empty", "/src/data"},     // a folder without a game in it
        {bin, "../share/missing", "/src/data"},
        {"", "../share/zerafine", "/src/data"},   // the program's place is not known
    };
    // When the relative folder is missing or holds no game, or the program's folder is empty, the
    // folder it was built with is used.
    for (const Case& c : cases) EXPECT_EQ(ChooseGameFolder(c.program, c.relative, "/src/data"), c.want) << c.relative;
    EXPECT_FALSE(ProgramFolder().empty());
}
