#include "engine/base/engine_failure.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_stderr.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

using zftest::InOrder;
using zftest::LogWatch;

namespace {

std::string Said(const std::function<void()>& act)
{
    ::testing::internal::CaptureStderr();
    act();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace

// Each failure is one line naming the file or folder and what to do, said once for the file however
// often and however it is reported again; the writes of one folder are one failure.
TEST(Failure, EachIsOneLineNamingTheFileOrFolderAndWhatToDo)
{
    ResetFailureReports();
    SetFailureLogPath("/u/log.html");
    const std::string more = " (the log /u/log.html says more).\n";
    const std::string said = Said([] {
        for (int i = 0; i < 3; ++i) {
            ReportFailure(EFailure::MissingGameFile, "Textures\\Gone.png");
            ReportFailure(EFailure::DamagedGameFile, "TEXTURES\\GONE.PNG");
        }
        ReportFailure(EFailure::DamagedGameFile, "Music\\Bad.xm");
        ReportFailure(EFailure::UnreadableGameFile, "Sounds\\Bad.wav");
        ReportFailure(EFailure::DamagedGameFile, "Settings\\Bad.xml", "line 4");
        ReportFailure(EFailure::DamagedUserFile, "/u/Config.xml", "/u/Config.xml.bad-1");
        ReportFailure(EFailure::UserFileFromPreviousCopy, "/u/Profiles.xml", "/u/Profiles.xml.prev");
        ReportFailure(EFailure::UserFileFromPreviousCopy, "/u/Profiles.xml", "/u/Profiles.xml.prev");
        ReportFailure(EFailure::UnwritableUserFolder, "/u/Profiles.xml", "Permission denied");
        ReportFailure(EFailure::UnwritableUserFolder, "/u/Config.xml", "Permission denied");
        ReportFailure(EFailure::UnwritableUserFolder, "/u/Profiles.xml.prev", "Permission denied");
    });
    EXPECT_EQ(said, "Zerafine: the picture \"Textures/Gone.png\" is missing; reinstall the game" + more +
                        "Zerafine: the music \"Music/Bad.xm\" is damaged; reinstall the game" + more +
                        "Zerafine: the sound \"Sounds/Bad.wav\" is missing or damaged; reinstall the game" + more +
                        "Zerafine: the game file \"Settings/Bad.xml\" is damaged (line 4); reinstall the game" + more +
                        "Zerafine: the file \"/u/Config.xml\" could not be read (it is kept as \"/u/Config.xml.bad-1\"); "
                        "the game goes on without it" + more +
                        "Zerafine: the file \"/u/Profiles.xml\" could not be read; the game read its previous copy "
                        "\"/u/Profiles.xml.prev\" instead" + more +
                        "Zerafine: the game could not write \"/u/Profiles.xml\" (Permission denied); free space on the "
                        "disk or let the game write to its folder \"/u\"" + more);
    SetFailureLogPath("");
    EXPECT_EQ(Said([] { ReportFailure(EFailure::UnusableUserFolder, "", "cannot make '/h/Tovrin': Not a directory"); }),
              "Zerafine: no usable user folder (cannot make '/h/Tovrin': Not a directory): settings, players and the "
              "log are not saved; free space on the disk or let the game make and write its folder.\n");
    ResetFailureReports();
}

// While a start may fail, the reports wait: a failed start names the first failure of a game file in
// its own line, and the rest are said; a start that goes on says them all.
TEST(Failure, AFailedStartNamesTheFailureOfAGameFileAndSaysTheRest)
{
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "the start failed" : "the start went on");
        ResetFailureReports();
        SetFailureLogPath("");
        std::string cause;
        const std::string held = Said([] {
            HoldFailureReports();
            ReportFailure(EFailure::DamagedUserFile, "/u/Hiscores.xml");
            ReportFailure(EFailure::MissingGameFile, "Levels\\E01\\L04.xml");
            ReportFailure(EFailure::DamagedGameFile, "Levels\\E01\\L04.xml", "it holds no Level element");
            ReportFailure(EFailure::DamagedGameFile, "Settings\\Hints.xml", "line 2");
        });
        EXPECT_EQ(held, "");
        const std::string said = Said([&] {
            if (failed) cause = TakeHeldGameFileFailure();
            ReleaseFailureReports();
        });
        EXPECT_EQ(cause, failed ? "the game file \"Levels/E01/L04.xml\" is missing; reinstall the game" : "");
        EXPECT_EQ(said.find("L04") == std::string::npos, failed) << said;
        EXPECT_NE(said.find("Zerafine: the file \"/u/Hiscores.xml\" could not be read; the game goes on without it.\n"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Settings/Hints.xml"), std::string::npos) << said;
        // released: the next report is said at once
        EXPECT_NE(Said([] { ReportFailure(EFailure::MissingGameFile, "Settings\\Mouse.xml"); }), "");
    }
    ResetFailureReports();
}

// Standard error is UTF-8: the program's own Windows-1252 words are turned into it, UTF-8 paths stay
// as they are, and a control character cannot break the one line.
TEST(StandardError, LinesAreOneLineOfUtf8)
{
    EXPECT_EQ(StandardErrorText("Exit game: \xE0pplication failed."), "Exit game: \xC3\xA0pplication failed.");
    EXPECT_EQ(StandardErrorText("/home/j\xC3\xB6rg/log.html"), "/home/j\xC3\xB6rg/log.html");
    EXPECT_EQ(StandardErrorText("cost \x80 5\x1B[2J\nend"), "cost \xE2\x82\xAC 5?[2J?end");
    // a cut or overlong sequence is no UTF-8: its bytes are Windows-1252
    EXPECT_EQ(StandardErrorText("\xC3"), "\xC3\x83");
    EXPECT_EQ(StandardErrorText("\xC0\xAF"), "\xC3\x80\xC2\xAF");
    EXPECT_EQ(Said([] { SayOnStandardError("Zerafine: \xE9t\xE9"); }), "Zerafine: \xC3\xA9t\xC3\xA9\n");
}

// What a library writes to standard error while it is caught becomes rows of the log, before the
// row written after it; the game's own line reaches the real standard error.
TEST(StandardError, WhatLibrariesWriteGoesToTheLog)
{
    const LogWatch watch;
    const std::string said = Said([] {
        const CLibraryOutputCatch caught;
        std::fprintf(stderr, "libpng error: bad adaptive filter value\n");
        const char raw[] = "libpng warning: <iCCP> known incorrect sRGB profile\n";
        EXPECT_GT(::write(STDERR_FILENO, raw, sizeof raw - 1), 0);
        SayOnStandardError("Zerafine: the game's own line");
        GetLog().Message("%s", "the-row-after");
    });
    EXPECT_EQ(said, "Zerafine: the game's own line\n");
    EXPECT_TRUE(InOrder(watch.Text(), {"libpng error: bad adaptive filter value",
                                       "libpng warning: &lt;iCCP&gt; known incorrect sRGB profile", "the-row-after"}))
        << watch.Text();
    // released: standard error is the terminal's again
    EXPECT_EQ(Said([] { std::fprintf(stderr, "after\n"); }), "after\n");
}
