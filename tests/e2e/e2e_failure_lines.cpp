// Standard error as a player meets it: each failure the whole program meets is one line there, in
// UTF-8, naming the file or folder and what to do, however many rows the log writes about it. Each
// case runs the real program in a process of its own, all of them at once, and ends it as early as
// the failure allows.
#include "e2e_util.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace failure_lines {

using namespace e2e;

// Whether the bytes are valid UTF-8 (shortest forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= text.size()) return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// Ann with a game begun, as an older version wrote the file (plain).
const char* const kAnn =
    "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\" pass_smart_test=\"1\">"
    "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\">"
    "<Resources><Base lives=\"2\" score=\"777\"/></Resources><City></City></Game></Profile></Profiles>";

// One run of the program that meets one failure.
struct Folders {
    std::string game;   // its game folder
    std::string user;   // its user folder
};

struct Case {
    const char* name;
    // Makes the failure in the run's game and user folders (made already, the shipped game linked).
    std::function<void(const Folders&)> prepare;
    std::vector<std::string> args;
    const char* wait_for;             // the log's row after which `act` ends the run
    std::function<void(const Folders&)> act;
    bool as_nobody;                   // run as an ordinary user (root writes anywhere)
    int exit_code;
    const char* said;                 // the one line (a regular expression, case ignored)
    const char* logged;               // a row of the log's own words
};

const std::string kGarbage(3000, '\x5A');

// Writes the file of the game folder in place of the shipped one.
std::function<void(const Folders&)> Writes(const char* file, std::string text)
{
    return [file, text](const Folders& run) { OverrideGameFile(run.game, file, text); };
}

// Takes the file of the game folder away.
std::function<void(const Folders&)> Removes(const char* file)
{
    return [file](const Folders& run) {
        OverrideGameFile(run.game, file, "");
        std::filesystem::remove(run.game + "/" + file);
    };
}

void Quit(const Folders&) { PushQuit(); }

// A file of the shipped game folder as it is.
std::string Shipped(const std::string& file) { return ReadTextFile(std::string(ZF_GAME_DATA_DIR) + "/" + file); }

const std::string kMore = " \\(the log .*/Tovrin/Zerafine/log\\.html says more\\)\\.$";

std::vector<Case> Cases()
{
    std::string tiles = Shipped("Textures/Field/Tiles.png");
    tiles.resize(std::min<size_t>(tiles.size(), 1200));
    std::string level = Shipped("Levels/E01/L01.xml");
    level.insert(level.find("<Field>") + 7, "<Cell x=\"40\" y=\"2\" active=\"1\"><Group tile=\"2\" rotate=\"0\"/></Cell>");
    return {
        {"missing picture", Removes("Textures/Gui/Controls.png"), {}, "Entering MENU loop...", Quit, false, 0,
         "^Zerafine: the picture \"Textures/Gui/Controls\\.png\" is missing; reinstall the game", nullptr},
        {"damaged picture", Writes("Textures/Menu/Background.png", kGarbage), {}, "Entering MENU loop...", Quit, false, 0,
         "^Zerafine: the picture \"Textures/Menu/Background\\.png\" is damaged; reinstall the game",
         "Error: failed to create texture TEXTURES\\MENU\\BACKGROUND.PNG (error code: 0x80004005)"},
        {"damaged music", Writes("Music/Themes.xm", kGarbage), {}, "Entering MENU loop...", Quit, false, 0,
         "^Zerafine: the music \"Music/Themes\\.xm\" is damaged; reinstall the game",
         "file: 'Music\\Themes.xm'. Error code: 6"},
        {"damaged XML", Writes("Settings/Hints.xml", "<Hints>\n  <Hint id=\"1\" <<<"), {}, "Entering MENU loop...", Quit,
         false, 0, "^Zerafine: the game file \"Settings/Hints\\.xml\" is damaged \\(line 2\\); reinstall the game",
         "Error: parse error - File: Settings\\Hints.xml, Line: 2, Source: "},
        {"start-up failure", Removes("Levels/E01/L04.xml"), {}, nullptr, nullptr, false, 3,
         "^Zerafine stopped: stage 3 \\(loading the game\\) failed: the game file \"Levels/E01/L04\\.xml\" is missing; "
         "reinstall the game\\. The log is ",
         "Application crushed on stage 3."},
        {"external abort", nullptr, {}, "Entering MENU loop...",
         [](const Folders&) {
             // Another process, as a system monitor would.
             if (::fork() == 0) {
                 ::kill(::getppid(), SIGABRT);
                 ::_exit(0);
             }
         },
         false, 9,
         "^Zerafine stopped: the game was ended from outside \\(exit code 9\\) - signal SIGABRT sent by process "
         "[0-9]+\\. The log is ",
         "Crush with exception raised: Win32 exception (code 40000015) at "},
        {"save into a folder that cannot be written", nullptr, {}, "Entering MENU loop...",
         [](const Folders& run) {
             if (::chmod(run.user.c_str(), 0500) != 0) std::abort();
             PushQuit();
         },
         true, 0,
         "^Zerafine: the game could not write \".*/Tovrin/Zerafine/[A-Za-z.]+\" \\([^)]*\\); free space on the disk or let "
         "the game write to its folder \".*/Tovrin/Zerafine\"",
         "Error: failed to save profiles to '"},
        {"missing control kinds", Removes("Settings/Controls.xml"), {}, nullptr, nullptr, false, 3,
         "^Zerafine stopped: stage 3 \\(loading the game\\) failed: the game file \"Settings/Controls\\.xml\" is "
         "missing; reinstall the game\\. The log is ",
         "Error: failed to open XML file 'Settings\\Controls.xml'!"},
        {"truncated tile picture", Writes("Textures/Field/Tiles.png", tiles), {"0", "0"}, "Entering GAME loop...", Quit,
         false, 0, "^Zerafine: the picture \"Textures/Field/Tiles\\.png\" is damaged; reinstall the game",
         "Error: failed to create texture TEXTURES\\FIELD\\TILES.PNG"},
        {"damaged players' file read from its previous copy",
         [](const Folders& run) {
             WriteText(run.user + "/Profiles.xml", kGarbage);
             WriteText(run.user + "/Profiles.xml.prev", kAnn);
         },
         {}, "Entering MENU loop...", Quit, false, 0,
         "^Zerafine: the file \".*/Tovrin/Zerafine/Profiles\\.xml\" could not be read; the game read its previous copy "
         "\".*/Tovrin/Zerafine/Profiles\\.xml\\.prev\" instead",
         "its previous version '"},
        {"players' file with a score that needed mending, no previous copy",
         [](const Folders& run) {
             std::string zoe = std::regex_replace(std::string(kAnn), std::regex("Ann"), "Zo\xC3\xAB");
             WriteText(run.user + "/Profiles.xml", zoe.replace(zoe.find("777"), 3, "10191abc"));
         },
         {}, "Entering MENU loop...", Quit, false, 0,
         "^Zerafine: the file \".*/Tovrin/Zerafine/Profiles\\.xml\" needed mending: player \"Zo\xC3\xAB\" had a value "
         "reset; the file as it was is kept as \".*/Tovrin/Zerafine/Profiles\\.xml\\.bad-1\"",
         "score \"10191abc\" is not a whole number; 0 is used."},
        {"cell outside its field", Writes("Levels/E01/L01.xml", level), {}, "Entering MENU loop...", Quit, false, 0,
         "^Zerafine: the game file \"Levels/E01/L01\\.xml\" is damaged \\(.*40.*\\); reinstall the game",
         "Warning: level file 'Levels\\E01\\L01.xml' of episode #0"},
        {"test start of a level that is not there", nullptr, {"99", "0"}, nullptr, nullptr, false, 8,
         "^Zerafine stopped: the game failed \\(exit code 8\\).* The log is ", "Exit game: \xE0pplication failed."},
        {"damaged language list", Writes("Settings/Languages.xml", "<Languages>\n  <Language name=\"English\" <<<"), {},
         nullptr, nullptr, false, 3,
         "^Zerafine stopped: stage 3 \\(loading the game\\) failed: the game file \"Settings/Languages\\.xml\" is damaged "
         "\\(line 2\\); reinstall the game\\. The log is ",
         "Error: parse error - File: Settings\\Languages.xml, Line: 2, Source: "},
    };
}

// Starts the run of the case in a child process of its own (the test process has no threads to
// fork past); its standard error goes into the file `said`.
pid_t StartRun(const Case& c, const std::string& at, const Folders& run, const std::string& said)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    setenv("XDG_DATA_HOME", at.c_str(), 1);
    setenv("ZERAFINE_DATA", run.game.c_str(), 1);
    const int into = ::open(said.c_str(), O_WRONLY | O_APPEND);
    ::dup2(into, STDERR_FILENO);
    if (c.as_nobody) BecomeNobodyIfRoot();
    std::vector<ScriptStep> script;
    if (c.wait_for) script.push_back({c.wait_for, 1, [act = c.act, run] { act(run); }});
    RunProgram(c.args, script, std::chrono::minutes(1));
}

TEST_F(Program, EachFailureIsOneLineOnStandardError)
{
    const std::vector<Case> cases = Cases();
    struct Started {
        const Case* c;
        std::string at;
        Folders run;
        std::string said;
        pid_t pid = -1;
        int status = -1;
        std::chrono::steady_clock::time_point began;
    };
    std::vector<Started> runs;
    // (the runs as an ordinary user pass through the test's folder)
    if (::geteuid() == 0) ::chmod(home().c_str(), 0711);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
#if defined(__SANITIZE_ADDRESS__)
        if (c.exit_code == 9) continue;   // the address sanitizer owns the fault signals
#endif
        const std::string at = home() + "/" + std::to_string(i);
        Folders run{at + "/game", at + "/Tovrin/Zerafine"};
        MakeGameFolder(run.game, {}, {}, c.as_nobody && !NobodyCanRead(GameDataDir()));
        std::filesystem::create_directories(run.user);
        ::chmod(run.user.c_str(), 0700);
        WriteText(run.user + "/Config.xml", "<Config><Options keys=\"1\" no_logo=\"1\" windowed=\"1\"/></Config>");
        if (c.as_nobody) WriteText(run.user + "/Profiles.xml", kAnn);
        if (c.prepare) c.prepare(run);
        const std::string said = at + "/stderr.txt";
        WriteText(said, "");
        if (c.as_nobody) GiveToNobodyIfRoot(at);
        runs.push_back({&c, at, run, said, -1, -1, {}});
    }
    // As many runs at a time as the test may use processors: each has the time of a run alone.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
    const size_t at_once = static_cast<size_t>(std::max(2, usable));
    size_t next = 0, running = 0;
    while (next < runs.size() || running > 0) {
        while (next < runs.size() && running < at_once) {
            Started& s = runs[next++];
            s.pid = StartRun(*s.c, s.at, s.run, s.said);
            ASSERT_GT(s.pid, 0);
            s.began = std::chrono::steady_clock::now();
            ++running;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (Started& s : runs) {
            if (s.pid <= 0 || s.status != -1) continue;
            int status = 0;
            if (::waitpid(s.pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() - s.began < std::chrono::minutes(2)) continue;
                ::kill(s.pid, SIGKILL);
                ::waitpid(s.pid, &status, 0);
            }
            s.status = status;
            --running;
        }
    }
    for (const Started& s : runs) {
        const Case& c = *s.c;
        SCOPED_TRACE(c.name);
        ::chmod(s.run.user.c_str(), 0700);
        const std::string text = ReadTextFile(s.said);
        const std::string log = ReadTextFile(s.run.user + "/log.html");
        EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == c.exit_code) << "status " << s.status << "\n" << text;
        EXPECT_EQ(CountOf(text, "\n"), 1u) << text;
        EXPECT_TRUE(IsUtf8(text)) << text;
        const std::string line = text.substr(0, text.find('\n'));
        const std::string pattern = c.said + (c.exit_code == 0 ? kMore : std::string());
        EXPECT_TRUE(std::regex_search(line, std::regex(pattern, std::regex::icase))) << text;
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\n" << log;
        }
    }
}

} // namespace failure_lines
