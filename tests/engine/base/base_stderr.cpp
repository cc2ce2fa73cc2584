#include "engine/base/engine_log.h"
#include "engine/base/engine_sehtrans.h"
#include "engine/base/engine_stderr.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using zftest::CountOf;
using zftest::InOrder;
using zftest::LogWatch;

namespace {

void WriteTo(int fd, const std::string& text)
{
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Whether the log shows the text within two seconds.
bool LoggedSoon(const LogWatch& watch, const std::string& text)
{
    for (int i = 0; i < 200 && !watch.Has(text); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return watch.Has(text);
}

} // namespace

// A line a library writes reaches the log while the game writes no row of its own; a line it has not
// ended waits for its end, and comes at the end all the same.
TEST(LibraryOutput, ReachesTheLogWhileTheGameIsSilentAndItsUnfinishedLineAtTheEnd)
{
    const LogWatch watch;
    {
        const CLibraryOutputCatch caught;
        {
            const CLibraryRows rows(20);
            WriteTo(STDERR_FILENO, "libfoo: a whole line\nlibfoo: no end yet");
            EXPECT_TRUE(LoggedSoon(watch, "libfoo: a whole line")) << watch.Text();
            EXPECT_FALSE(watch.Has("no end yet")) << watch.Text();
        }
        EXPECT_EQ(watch.Count("libfoo: no end yet"), 1u) << watch.Text();
        GetLog().Message("%s", "the-row-after");
    }
    EXPECT_TRUE(InOrder(watch.Text(), {"libfoo: a whole line", "libfoo: no end yet", "the-row-after"})) << watch.Text();
    EXPECT_EQ(watch.Count("libfoo"), 2u) << watch.Text();
}

// What was taken is let go of: the catch holds no more than a page of it, however much was written.
// Nothing written meanwhile is lost or damaged, through descriptor 2, a copy of it a library made
// (the same file offset) or stdio.
TEST(LibraryOutput, TheCatchLetsGoOfWhatWasTakenAndLosesNothingWrittenMeanwhile)
{
    const CLibraryOutputCatch caught;
    const int copy = ::dup(STDERR_FILENO);
    ASSERT_GE(copy, 0);
    constexpr int kLines = 60000;
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            const std::string line = "lib " + std::to_string(i) + " " + std::string(i % 50, 'x') + "\n";
            if (i % 3 == 2) {
                std::fputs(line.c_str(), stderr);
            } else {
                const ssize_t n = ::write(i % 3 ? copy : STDERR_FILENO, line.data(), line.size());
                if (n != static_cast<ssize_t>(line.size())) std::abort();
            }
        }
        done = true;
    });
    std::string taken;
    for (bool last = false; !last;) {
        last = done;
        const std::string lines = TakeLibraryOutput();
        if (!lines.empty()) taken += lines + "\n";
    }
    writer.join();
    ::close(copy);
    std::istringstream in(taken);
    int next = 0;
    for (std::string line; std::getline(in, line); ++next) {
        ASSERT_EQ(line, "lib " + std::to_string(next) + " " + std::string(next % 50, 'x')) << "line " << next;
    }
    EXPECT_EQ(next, kLines);
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    EXPECT_GT(st.st_size, 1 << 20);
    EXPECT_LE(st.st_blocks * 512, 64 * 1024) << "of " << st.st_size << " bytes written";
    // and what comes after is read whole
    WriteTo(STDERR_FILENO, "libfoo: after\n");
    EXPECT_EQ(TakeLibraryOutput(), "libfoo: after");
}

// A crash empties the catch into the log before its own rows: the lines a library wrote just before
// an abort, its unfinished last words too, each once (what a row of the game had taken is not
// written again).
TEST(LibraryOutput, WhatWasWrittenJustBeforeAnAbortReachesTheLog)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // the child writes into this process's log
    GetLog();
    const LogWatch watch;
    EXPECT_EXIT(
        {
            const CLibraryOutputCatch caught;
            InstallSeTranslator();
            SetCrashStage(4);
            std::fprintf(stderr, "libfoo: <decoder> gave up\n");
            GetLog().Message("%s", "a-row-between");
            std::fprintf(stderr, "libbar: last words\n");
            std::fprintf(stderr, "zerafine: engine.cpp:12: Frame: Assertion `ok' failed.");
            std::abort();
        },
        ::testing::ExitedWithCode(4), "");
    const std::string text = watch.Text();
    EXPECT_TRUE(InOrder(text, {"libfoo: &lt;decoder&gt; gave up", "a-row-between", "libbar: last words",
                               "zerafine: engine.cpp:12: Frame: Assertion `ok' failed.</Font>",
                               "Crush with exception raised: Win32 exception (code 40000015)"}))
        << text;
    EXPECT_EQ(CountOf(text, "libfoo"), 1u) << text;
    EXPECT_EQ(CountOf(text, "libbar"), 1u) << text;
}

// With closed pipes ignored, a line said into a pipe nobody reads is dropped and the program goes on;
// a program it starts meets a closed pipe as anywhere (SIGPIPE not ignored there).
TEST(LibraryOutput, AClosedPipeEndsNeitherTheGameNorTheWayItsProgramsMeetOne)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            IgnoreClosedPipes();
            int fds[2];
            if (::pipe(fds) != 0) std::_Exit(2);
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            SayOnStandardError("Zerafine: nobody reads this");
            // What a started program inherits: its ignored signals, in its status.
            int status_pipe[2];
            if (::pipe(status_pipe) != 0) std::_Exit(3);
            const pid_t child = ::fork();
            if (child == 0) {
                ::dup2(status_pipe[1], STDOUT_FILENO);
                ::execlp("cat", "cat", "/proc/self/status", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(status_pipe[1]);
            std::string status;
            char chunk[4096];
            for (ssize_t n; (n = ::read(status_pipe[0], chunk, sizeof chunk)) > 0;) status.append(chunk, static_cast<size_t>(n));
            ::waitpid(child, nullptr, 0);
            const size_t at = status.find("SigIgn:");
            if (at == std::string::npos) std::_Exit(4);
            const unsigned long long ignored = std::strtoull(status.c_str() + at + 7, nullptr, 16);
            std::_Exit(ignored & (1ull << (SIGPIPE - 1)) ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
