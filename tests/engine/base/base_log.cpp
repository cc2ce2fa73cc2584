#include "engine/base/engine_log.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using zftest::CountOf;
using zftest::LogWatch;
using zftest::ReadLog;
using zftest::ReadTextFile;

TEST(Log, RowsCarryTheColourOfTheirLevel)
{
    struct Case { int level; const char* colour; };
    for (const Case c : {Case{1, "BLACK"}, Case{2, "BLUE"}, Case{3, "#FF00FF"}, Case{4, "RED"}, Case{7, "GREEN"}}) {
        const std::string marker = "row-of-level-" + std::to_string(c.level);
        const LogWatch log;
        GetLog().Write(c.level, "%s", marker.c_str());
        EXPECT_TRUE(log.Has(std::string("Color = ") + c.colour + " Face = Verdana>" + marker + "</Font>")) << c.level;
    }
}

TEST(Log, LevelZeroWritesNothingButItsBoldFormDoes)
{
    const LogWatch log;
    GetLog().Write(0, "%s", "plain-level-zero");
    GetLog().WriteBold(0, "%s", "bold-level-zero");
    EXPECT_FALSE(log.Has("plain-level-zero"));
    EXPECT_TRUE(log.Has("Color = DARKCYAN Face = Verdana><B>bold-level-zero</B>"));
}

TEST(Log, LongTextsAreCut)
{
    const LogWatch log;
    const std::string longText(300, 'q');
    GetLog().Message("%s", longText.c_str());
    EXPECT_EQ(log.Count(std::string(255, 'q') + "</Font>"), 1u);
    EXPECT_FALSE(log.Has(std::string(256, 'q')));
}

TEST(Log, WarningAtAddsTheSourceLocation)
{
    const LogWatch log;
    GetLog().WarningAt(42, "engine_demo.cpp", "Verify {%s} failed", "p != NULL");
    EXPECT_TRUE(log.Has("Verify {p != NULL} failed<Font Color = DARKGRAY>  [engine_demo.cpp, line 42]</Font>"));
}

TEST(Log, BoldFormsAndLocations)
{
    const LogWatch watch;
    GetLog().MessageBold("bold %d message", 7);
    GetLog().ErrorBold("%s", "bold-error");
    GetLog().ErrorAt(9, nullptr, "%s", "error-without-file");
    GetLog().Write(1, nullptr);
    GetLog().Warning("Warning: cursor '%s' not found!", "arrowx");
    const std::string log = watch.Text();
    EXPECT_NE(log.find("Color = BLACK Face = Verdana><B>bold 7 message</B></Font>"), std::string::npos);
    EXPECT_NE(log.find("Color = RED Face = Verdana><B>bold-error</B></Font>"), std::string::npos);
    EXPECT_NE(log.find("Color = RED Face = Verdana>error-without-file</Font>"), std::string::npos);
    EXPECT_NE(log.find("Color = #FF00FF Face = Verdana>Warning: cursor 'arrowx' not found!</Font>"), std::string::npos);
}

TEST(Log, AtFormsAreCutAt500AndKeepTheLocationOnlyWhenItFits)
{
    const LogWatch watch;
    const std::string fits(480, 'f');
    GetLog().ErrorAt(12, "long.cpp", "%s", fits.c_str());
    const std::string tooLong(600, 'g');
    GetLog().WarningAt(13, "long.cpp", "%s", tooLong.c_str());
    const std::string log = watch.Text();
    // 480 characters leave room for part of the location: the row is cut at 500 characters
    const std::string suffix = "<Font Color = DARKGRAY>  [long.cpp, line 12]</Font>";
    EXPECT_NE(log.find(fits + suffix.substr(0, 20) + "</Font></td>"), std::string::npos);
    EXPECT_NE(log.find(std::string(500, 'g') + "</Font></td>"), std::string::npos);
    EXPECT_EQ(log.find("line 13"), std::string::npos);
}

TEST(Log, SeparatorAndSystemReport)
{
    const LogWatch log;
    GetLog().WriteSystemInfo();
    const std::string added = log.Text();
    EXPECT_TRUE(zftest::InOrder(added, {
        "<hr width=100% noshade size='1px'>", "Color = BLUE Face = Verdana><B>Operating System</B>",
        "Color = BLACK Face = Verdana> </Font>", "Color = BLUE Face = Verdana><B>CPU info</B>",
        "Color = BLUE Face = Verdana> </Font>", "Color = BLUE Face = Verdana><B>Memory status</B>",
        "Color = BLUE Face = Verdana>Physical Memory (free/total): ", "Color = BLUE Face = Verdana>Page File (free/total): ",
        "<hr width=100% noshade size='1px'>",
    })) << added;
    EXPECT_EQ(CountOf(added, "\n"), CountOf(added, "<Table cellspacing=0 cellpadding=0 border=0>"));
}

TEST(Log, EachStartTruncatesAndTheClosedLogStaysClosed)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = GetLog().GetPath();
    EXPECT_EXIT(
        {
            CLog first;
            first.Message("first-run");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(ReadLog().find("first-run"), std::string::npos);
    EXPECT_EXIT(
        {
            {
                CLog second;
                second.Message("second-run");
            }
            const std::string closed = ReadTextFile(path);
            GetLog().Error("%s", "after-the-end");  // dropped: the log is closed
            const bool ok = closed.rfind("<Title>Log File</Title>", 0) == 0 && closed.find("first-run") == std::string::npos &&
                            closed.find("second-run") != std::string::npos && closed.size() >= 15 &&
                            closed.substr(closed.size() - 15) == "</Body> </Html>" && ReadTextFile(path) == closed;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadLog().find("first-run"), std::string::npos);
}

TEST(Log, TextShowsAsWrittenNeverAsMarkup)
{
    const LogWatch watch;
    const char* hostile = "<script>alert(1)</script> & \"Ann\"\n<B>";
    GetLog().Warning("Warning: name '%s'", hostile);
    GetLog().ErrorBold("%s", hostile);
    GetLog().ErrorAt(3, "<i>.cpp", "%s", "a < b");
    GetLog().WriteRow(CLog::lvlMessage, "<hr>");
    const std::string log = watch.Text();
    const std::string shown = "&lt;script&gt;alert(1)&lt;/script&gt; &amp; \"Ann\"?&lt;B&gt;";
    EXPECT_NE(log.find("Verdana>Warning: name '" + shown + "'</Font>"), std::string::npos) << log;
    EXPECT_NE(log.find("Verdana><B>" + shown + "</B></Font>"), std::string::npos) << log;
    EXPECT_NE(log.find("a &lt; b<Font Color = DARKGRAY>  [&lt;i&gt;.cpp, line 3]</Font>"), std::string::npos) << log;
    EXPECT_NE(log.find("Verdana>&lt;hr&gt;</Font>"), std::string::npos) << log;
    EXPECT_EQ(log.find("<script>"), std::string::npos);
    EXPECT_EQ(CountOf(log, "\n"), CountOf(log, "<Table cellspacing=0 cellpadding=0 border=0>"));
    // the errors noted for the failure lines are the texts as written
    EXPECT_EQ(GetLog().GetRecentErrors().back(), "a < b");
}

TEST(Log, WarningsAndErrorsAreSaidOnStandardErrorToo)
{
    ::testing::internal::CaptureStderr();
    GetLog().Message("%s", "a-message");
    GetLog().Warning("Warning: %s", "a-warning <b>");
    GetLog().Error("Error: %s", "an-error\x1b[2J");
    GetLog().ErrorBold("%s", "a-bold-error");
    GetLog().WarningInLogOnly("%s", "a-quiet-warning");   // in the log, not said
    // A row that names its place in the source is about the program's workings: the log's alone.
    GetLog().ErrorAt(7, "demo.cpp", "Error: %s", "a-located-error");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Zerafine: Warning: a-warning <b>\n"
                    "Zerafine: Error: an-error?[2J\n"
                    "Zerafine: a-bold-error\n");
    const std::string log = ReadTextFile(GetLog().GetPath());
    EXPECT_NE(log.find("a-quiet-warning"), std::string::npos);
    EXPECT_NE(log.find("a-located-error<Font Color = DARKGRAY>  [demo.cpp, line 7]"), std::string::npos);
}

// A failure of a game file is one line that names the file and what to do, once however often the
// log comes back to it; the rows that follow from it stay in the log, every one of them.
TEST(Log, EachFailureOfAFileIsSaidOnceInWordsToActOn)
{
    CLog& log = GetLog();
    const std::string more = " (the log " + log.GetPath() + " says more).\n";
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        log.Error("Error: failed to open texture file '%s'!", "TEXTURES\\GONE.PNG");
        log.Error("Error: texture %s not found.", "TEXTURES\\GONE.PNG");
        log.Error("Error: texture %s width less then 1 (%s)", "TEXTURES\\GONE.PNG", "CRenderer::Init");
        log.Error("Error: texture %s height less then 1 (%s)", "TEXTURES\\GONE.PNG", "CRenderer::Init");
    }
    log.Error("Error: failed to create texture %s (error code: 0x%X)", "TEXTURES\\BAD.PNG", 0x80004005u);
    log.Error("Error: %s", "Unsupported image format");   // the decoder's words
    log.Error("Error: can't load music '%s', file: '%s'. Error code: %X", "MUS", "Music\\Bad.xm", 6);
    log.Error("Error: parse error - File: %s, Line: %d, Source: %s", "Settings\\Bad.xml", 4, "<raw <bytes");
    log.Error("Error: hints not loaded from '%s' (XML parse error!); the game runs without hints.", "Settings\\Bad.xml");
    // a file of the user's own is no game file to reinstall
    const std::string users = log.GetPath().substr(0, log.GetPath().rfind('/') + 1) + "Hiscores.xml";
    log.Error("Error: failed to open XML file '%s'!", users.c_str());
    // a text parsed from memory names no file: its reader's row is the one that does
    log.Error("Error: parse error - File: , Line: %d, Source: %s", 1, "<Config <<");
    log.Error("Error: game settings '%s' cannot be read (XML parse error!); kept as '%s'.", "/u/Config.xml",
              "/u/Config.xml.bad-1");
    log.Error("Crush with exception raised: %s (%s)", "boom", "WinMain");
    log.ErrorBold("Application crushed on stage %d.", 3);
    log.Error("Error: %s", "texture  not found.");   // a picture without a name: it follows from another failure
    // what a reader then misses follows from the damaged file too
    log.Error("Error: sample '%s' not found!", "snd_gone");
    log.Error("Error: invalid button kind: %d!", 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Zerafine: the picture \"TEXTURES/GONE.PNG\" is missing or damaged; reinstall the game" + more +
                        "Zerafine: the picture \"TEXTURES/BAD.PNG\" is missing or damaged; reinstall the game" + more +
                        "Zerafine: the music \"Music/Bad.xm\" is missing or damaged; reinstall the game" + more +
                        "Zerafine: the game file \"Settings/Bad.xml\" is damaged (line 4); reinstall the game" + more +
                        "Zerafine: the file \"" + users + "\" is missing; the game goes on without it" + more +
                        "Zerafine: Error: game settings '/u/Config.xml' cannot be read (XML parse error!); kept as "
                        "'/u/Config.xml.bad-1'.\n");
    const std::string text = ReadTextFile(log.GetPath());
    EXPECT_EQ(CountOf(text, "TEXTURES\\GONE.PNG width less then 1"), 3u);
    for (const char* row : {"Unsupported image format", "Source: &lt;raw &lt;bytes", "Application crushed on stage 3."})
        EXPECT_NE(text.find(row), std::string::npos) << row;
}

// While a start may still fail, what the player reads waits; a start that fails says only what its
// own line does not tell, one that goes on says everything.
TEST(Log, HeldLinesAreSaidUnlessTheFailedStartTellsThem)
{
    CLog& log = GetLog();
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "the start failed" : "the start went on");
        const std::string file = failed ? "Levels\\F1.xml" : "Levels\\F2.xml";
        const std::string other = failed ? "Warning: held-one" : "Warning: held-two";
        ::testing::internal::CaptureStderr();
        log.HoldPlayerLines();
        log.Error("Error: failed to open XML file '%s'!", file.c_str());
        log.Warning("%s", other.c_str());
        const std::string while_held = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(while_held, "");
        ::testing::internal::CaptureStderr();
        log.ReleasePlayerLines(failed ? "level file '" + file + "' cannot be played: error opening xml!" : "");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is missing; reinstall the game") == std::string::npos, failed) << said;
        EXPECT_NE(said.find("Zerafine: " + other + "\n"), std::string::npos) << said;
    }
}

// The log of a run that ended (or crashed) is there after the next start; a link in the log's place
// is never written through, whether it was there at the start or put there later.
TEST(Log, TheLastRunsLogIsKeptAndALinkIsNeverFollowed)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    namespace fs = std::filesystem;
    const std::string path = GetLog().GetPath();
    const std::string old_path = fs::path(path).replace_filename(kPreviousLogName).string();
    const zftest::TempDir outside;
    const std::string target = outside.path() + "/precious.txt";
    zftest::WriteText(target, "precious");

    // (each run in a child of its own: a log that ends switches the process's log off)
    auto run = [](const char* text) {
        EXPECT_EXIT(
            {
                CLog log;
                log.Message("%s", text);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    };
    run("run-before");
    run("run-after");
    const std::string kept = ReadTextFile(old_path);
    EXPECT_NE(kept.find("run-before"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("run-after"), std::string::npos);
    EXPECT_EQ(ReadLog().find("run-before"), std::string::npos);
    EXPECT_NE(ReadLog().find("run-after"), std::string::npos);

    fs::remove(path);
    fs::create_symlink(target, path);
    EXPECT_EXIT(
        {
            CLog log;
            log.Message("through-no-link");
            const bool replaced = !fs::is_symlink(path) && ReadTextFile(path).find("through-no-link") != std::string::npos &&
                                  ReadTextFile(path).find("was not a file: it was a link") != std::string::npos;
            // a link put in the log's place during the run: the rows are lost, the file it names is kept
            fs::remove(path);
            fs::create_symlink(target, path);
            log.Error("%s", "through-the-link");
            std::_Exit(replaced ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadTextFile(target), "precious");
    // the log of this process goes on in a file of its own
    fs::remove(path);
    zftest::WriteText(path, "");
}
