// Whole-program runs: the real entry, engine, scenes and files, in a death-test child, driven by
// SDL events that a script pushes when the log shows the program is ready for them (a second
// thread), or by a frame observer on the main thread between two frames.
#pragma once

#include "e2e_virtual_sound.h"

#include "engine/base/engine_clock.h"
#include "engine/base/engine_stderr.h"
#include "engine/core/engine_scene_internal.h"
#include "shell/main_entry.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using zftest::CountOf;
using zftest::InOrder;
using zftest::ReadTextFile;
using zftest::TempDir;
using zftest::WriteText;

// One step of a script: wait until the log holds the text for the count-th time, then act. A step
// without text is for runs that write no log: it acts every quarter second, once the program's
// video is up, until the program ends (or a minute has passed: 99).
struct ScriptStep {
    std::string wait_for;
    int count;
    std::function<void()> act;
};

// The log file of a run: in the user folder under XDG_DATA_HOME, or under HOME when that is empty.
inline std::string LogPathOfRun()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string base = (xdg && *xdg) ? std::string(xdg) : std::string(std::getenv("HOME")) + "/.local/share";
    return base + "/Tovrin/Zerafine/log.html";
}

inline void PushKey(SDL_Scancode scancode)
{
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = scancode;
    down.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&down);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
}

inline void PushQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// A game folder at `at` made of links to the shipped game files, without the files of "Settings"
// named in `missing` and with the Settings files of `replaced` written in place of the shipped ones.
// With `copied` the files are copies instead of links: a run under another user can read them even
// where the source tree lies in a folder only its owner may enter.
inline std::string MakeGameFolder(const std::string& at, const std::set<std::string>& missing,
                                  const std::map<std::string, std::string>& replaced = {}, bool copied = false)
{
    namespace fs = std::filesystem;
    fs::remove_all(at);
    fs::create_directories(at + "/Settings");
    const auto place = [copied](const fs::path& from, const fs::path& to) {
        if (copied)
            fs::copy(from, to, fs::copy_options::recursive);
        else if (fs::is_directory(from))
            fs::create_directory_symlink(from, to);
        else
            fs::create_symlink(from, to);
    };
    for (const auto& entry : fs::directory_iterator(ZF_GAME_DATA_DIR))
        if (entry.path().filename() != "Settings") place(entry.path(), at + "/" + entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(std::string(ZF_GAME_DATA_DIR) + "/Settings")) {
        const std::string name = entry.path().filename().string();
        if (!missing.count(name) && !replaced.count(name)) place(entry.path(), at + "/Settings/" + name);
    }
    for (const auto& [name, text] : replaced) WriteText(at + "/Settings/" + name, text);
    return at;
}

// Writes `text` as the file `relative` of a game folder made by MakeGameFolder: the linked folders
// on its way become real folders of links, so that only that file differs from the shipped one.
inline void OverrideGameFile(const std::string& folder, const std::string& relative, const std::string& text)
{
    namespace fs = std::filesystem;
    fs::path at = folder;
    const fs::path rel = relative;
    for (auto it = rel.begin(); it != rel.end(); ++it) {
        at /= *it;
        if (std::next(it) == rel.end()) break;
        if (fs::is_symlink(at)) {
            const fs::path target = fs::read_symlink(at);
            fs::remove(at);
            fs::create_directory(at);
            for (const auto& entry : fs::directory_iterator(target))
                fs::create_symlink(entry.path(), at / entry.path().filename());
        }
    }
    fs::remove(at);
    WriteText(at.string(), text);
}

// A process of root can write everywhere: the run that must meet a read-only folder runs as "nobody",
// who is given the test's folder first.
inline constexpr uid_t kNobody = 65534;
inline void GiveToNobodyIfRoot(const std::string& folder)
{
    if (::geteuid() != 0) return;
    if (::chown(folder.c_str(), kNobody, kNobody) != 0) std::abort();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) std::abort();
}
inline void BecomeNobodyIfRoot()
{
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        std::abort();
}

// Whether a process become nobody can read the folder: not when the tree lies under a folder only
// its owner may enter (a clone made in a mktemp folder, run as root).
inline bool NobodyCanRead(const std::string& folder)
{
    if (::geteuid() != 0) return true;
    const pid_t child = ::fork();
    if (child == 0) {
        BecomeNobodyIfRoot();
        ::_exit(::access(folder.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


// The game folder the whole program plays: the tree's data/, or ZF_E2E_DATA (a copy with other
// numbers, to try a balance before it is committed).
inline std::string GameDataDir()
{
    const char* data = std::getenv("ZF_E2E_DATA");
    return data && *data ? data : ZF_GAME_DATA_DIR;
}

// Runs the program in this (child) process with the script played by a second thread, and exits
// with the program's exit code. (What the script says to the tester goes to the real standard error:
// the program's descriptor 2 leads into its log while it runs.) A step that does not come within the time limit ends the process
// with 99; a run driven by a frame observer alone must end within `limit`.
[[noreturn]] inline void RunProgram(std::vector<std::string> args, std::vector<ScriptStep> script,
                                    std::chrono::minutes limit = std::chrono::minutes(3))
{
    const std::string log_path = LogPathOfRun();
    std::thread driver([script, log_path, limit] {
        if (script.empty()) {
            std::this_thread::sleep_for(limit);
            dprintf(RealStandardError(), "the program did not end\n");
            std::_Exit(99);
        }
        for (const ScriptStep& step : script) {
            if (step.wait_for.empty()) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (std::chrono::steady_clock::now() < deadline) {
                    if (SDL_WasInit(SDL_INIT_VIDEO)) step.act();
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                dprintf(RealStandardError(), "the program did not end\n");
                std::_Exit(99);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (CountOf(ReadTextFile(log_path), step.wait_for) < static_cast<size_t>(step.count)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    dprintf(RealStandardError(), "script step not reached: %s\n", step.wait_for.c_str());
                    std::_Exit(99);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            step.act();
        }
    });
    driver.detach();
    args.insert(args.begin(), "zerafine");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EntryOptions options;
    options.data_dir = GameDataDir();
    std::exit(ZerafineMain(static_cast<int>(argv.size()), argv.data(), options));
}

// An X server of its own on a free display with one screen of the given size and depth
// ("1920x1080x24"), ended with the process that starts it; its display number, or -1 when none could
// be started.
inline int StartVirtualDisplay(pid_t& server, const std::string& screen)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    server = ::fork();
    if (server == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes the number and its newline in two writes and ends itself when the second
    // finds the pipe closed: read up to the newline before closing it.
    std::string text;
    char c = 0;
    while (server > 0 && text.size() < 16) {
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || c == '\n') break;
        text += c;
    }
    ::close(fds[0]);
    return c == '\n' && !text.empty() ? std::atoi(text.c_str()) : -1;
}

// Game time that passes only as the frames ask for it: a wait for the next frame takes no real time,
// so minutes of play run in the time their frames take. The samples play on that time too: a run
// of the same input shows the same frames.
// The virtual clock's time in milliseconds: a run that plays a slow machine adds the work of each
// frame to it.
inline uint32_t& VirtualClockMs()
{
    static uint32_t virtual_ms = 1;
    return virtual_ms;
}
inline void UseVirtualClock()
{
    zf::SetClockSource([] { return VirtualClockMs(); });
    SetSceneWaitFunction([](SDL_Event& event, uint32_t ms) {
        VirtualClockSoundKeeper::InstallOverProgramKeeper();
        if (SDL_PollEvent(&event)) return true;
        VirtualClockMs() += ms;
        return false;
    });
}

class Program : public ::testing::Test {
protected:
    // The child that runs a death-test statement executes the fixture again; it finds the folder of
    // its parent in the environment.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* inherited = std::getenv("ZF_E2E_HOME")) {
            _home = inherited;
        } else {
            _owned = std::make_unique<TempDir>();
            _home = _owned->path();
            setenv("ZF_E2E_HOME", _home.c_str(), 1);
        }
        setenv("XDG_DATA_HOME", _home.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("ZERAFINE_DATA");
    }
    void TearDown() override
    {
        if (_owned) unsetenv("ZF_E2E_HOME");
    }
    std::string UserFile(const std::string& name) const { return _home + "/Tovrin/Zerafine/" + name; }
    std::string Log() const { return ReadTextFile(UserFile("log.html")); }

    const std::string& home() const { return _home; }

private:
    std::unique_ptr<TempDir> _owned;
    std::string _home;
};

// The screenshots in the folder; with ZF_E2E_KEEP_SHOTS=<folder> they are also copied there, their
// names after the prefix.
inline int CountShots(const std::string& folder, const std::string& prefix)
{
    int shots = 0;
    const char* keep = std::getenv("ZF_E2E_KEEP_SHOTS");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".tga") continue;
        ++shots;
        if (keep)
            std::filesystem::copy_file(entry.path(), std::string(keep) + "/" + prefix + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    return shots;
}

// The report as key -> values (the last line of each key).
inline std::map<std::string, std::vector<std::vector<int>>> ReadReport(const std::string& path)
{
    std::map<std::string, std::vector<std::vector<int>>> report;
    std::istringstream in(ReadTextFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<int> values;
        for (int v; words >> v;) values.push_back(v);
        report[key].push_back(values);
    }
    return report;
}

} // namespace e2e
