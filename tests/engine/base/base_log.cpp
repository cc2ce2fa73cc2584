/*
 * Tests the HTML log behind GetLog. Each row is a table line whose font colour follows its level,
 * text is escaped and cut to a fixed length, At forms append a grey source location, and the
 * system report sits between rules. Death tests run a separate CLog in a child process. They show
 * that each start truncates the file, that the previous run's log is kept under kPreviousLogName,
 * and that a closed log takes no more rows. They also show that a symbolic link in the log's place
 * is replaced rather than written through.
 */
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
    // Levels 1, 2, 3, 4 and 7 map to BLACK, BLUE, #FF00FF, RED and GREEN, and each row's text sits
    // inside a Verdana font tag.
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
    // Plain writes at level 0 are dropped, but the bold form is written in DARKCYAN.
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
    // Message text is cut to 255 characters: exactly one row ends with 255 q's, and no run of 256
    // appears.
    EXPECT_EQ(log.Count(std::string(255, 'q') + "</Font>"), 1u);
    EXPECT_FALSE(log.Has(std::string(256, 'q')));
}

TEST(Log, WarningAtAddsTheSourceLocation)
{
    const LogWatch log;
    GetLog().WarningAt(42, "engine_demo.cpp", "Verify {%s} failed", "p != NULL");
    // The location follows the formatted text in DARKGRAY as [file, line N].
    EXPECT_TRUE(log.Has("Verify {p != NULL} failed<Font Color = DARKGRAY>  [engine_demo.cpp, line 42]</Font>"));
}

TEST(Log, BoldFormsAndLocations)
{
    const LogWatch watch;
    GetLog().MessageBold("bold %d message", 7);
    GetLog().ErrorBold("%s", "bold-error");
    // With a null file name the location is left off.
    GetLog().ErrorAt(9, nullptr, "%s", "error-without-file");
    // A null format must not crash; no row is checked for it.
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
    // At-form rows are cut at 500 characters, location included. Text of 480 characters leaves 20
    // for the start of the suffix; text of 600 leaves none, so the second call's location is
    // dropped.
    EXPECT_NE(log.find(fits + suffix.substr(0, 20) + "</Font></td>"), std::string::npos);
    EXPECT_NE(log.find(std::string(500, 'g') + "</Font></td>"), std::string::npos);
    EXPECT_EQ(log.find("line 13"), std::string::npos);
}

TEST(Log, SeparatorAndSystemReport)
{
    const LogWatch log;
    GetLog().WriteSystemInfo();
    const std::string added = log.Text();
    // The report opens and closes with a horizontal rule, with its section headings in bold blue.
    EXPECT_TRUE(zftest::InOrder(added, {
        "<hr width=100% noshade size='1px'>", "Color = BLUE Face = Verdana><B>Operating System</B>",
        "Color = BLACK Face = Verdana> </Font>", "Color = BLUE Face = Verdana><B>CPU info</B>",
        "Color = BLUE Face = Verdana> </Font>", "Color = BLUE Face = Verdana><B>Memory status</B>",
        "Color = BLUE Face = Verdana>Physical Memory (free/total): ", "Color = BLUE Face = Verdana>Page File (free/total): ",
        "<hr width=100% noshade size='1px'>",
    })) << added;
    // Each row is one line: every newline pairs with one table opening.
    EXPECT_EQ(CountOf(added, "\n"), CountOf(added, "<Table cellspacing=0 cellpadding=0 border=0>"));
}

TEST(Log, EachStartTruncatesAndTheClosedLogStaysClosed)
{
    // The fast style forks, so each child writes to the same log path as the parent.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = GetLog().GetPath();
    EXPECT_EXIT(
        {
            CLog first;
            first.Message("first-run");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The first child's row stays in the shared file after it exits.
    EXPECT_NE(ReadLog().find("first-run"), std::string::npos);
    // The second child's start truncates the file, and ending it writes the closing tags. After
    // that, a write to the global log must leave the file unchanged.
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
    // The parent's log has lost first-run too, since the second child truncated the same file.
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
    // Angle brackets and ampersands are escaped, quotes pass through, and the newline shows as a
    // question mark.
    const std::string shown = "&lt;script&gt;alert(1)&lt;/script&gt; &amp; \"Ann\"?&lt;B&gt;";
    EXPECT_NE(log.find("Verdana>Warning: name '" + shown + "'</Font>"), std::string::npos) << log;
    EXPECT_NE(log.find("Verdana><B>" + shown + "</B></Font>"), std::string::npos) << log;
    EXPECT_NE(log.find("a &lt; b<Font Color = DARKGRAY>  [&lt;i&gt;.cpp, line 3]</Font>"), std::string::npos) << log;
    EXPECT_NE(log.find("Verdana>&lt;hr&gt;</Font>"), std::string::npos) << log;
    EXPECT_EQ(log.find("<script>"), std::string::npos);
    // Escaping keeps each row on one line, so newlines still pair with table openings.
    EXPECT_EQ(CountOf(log, "\n"), CountOf(log, "<Table cellspacing=0 cellpadding=0 border=0>"));
    // the errors noted for the failure lines are the texts as written
    EXPECT_EQ(GetLog().GetRecentErrors().back(), "a < b");
}

// Rows stay in the log, whatever their level and words: standard error is the failure reports'.
TEST(Log, WarningsAndErrorsStayInTheLog)
{
    const LogWatch watch;
    ::testing::internal::CaptureStderr();
    GetLog().Warning("Warning: %s", "a-warning <b>");
    GetLog().Error("Error: failed to open texture file '%s'!", "TEXTURES\\GONE.PNG");
    GetLog().Error("Error: parse error - File: %s, Line: %d, Source: %s", "Settings\\Bad.xml", 4, "<raw");
    GetLog().ErrorBold("%s", "a-bold-error");
    GetLog().ErrorAt(7, "demo.cpp", "Error: %s", "a-located-error");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    for (const char* row : {"a-warning &lt;b&gt;", "GONE.PNG", "Line: 4", "a-bold-error", "a-located-error"})
        EXPECT_TRUE(watch.Has(row)) << row;
}

// The log of a run that ended (or crashed) is there after the next start; a link in the log's place
// is never written through, whether it was there at the start or put there later.
TEST(Log, TheLastRunsLogIsKeptAndALinkIsNeverFollowed)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    namespace fs = std::filesystem;
    const std::string path = GetLog().GetPath();
    // The previous log sits next to the current one under kPreviousLogName.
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
    // The second start moves the first run's log aside, so each file holds exactly one run.
    run("run-after");
    const std::string kept = ReadTextFile(old_path);
    EXPECT_NE(kept.find("run-before"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("run-after"), std::string::npos);
    EXPECT_EQ(ReadLog().find("run-before"), std::string::npos);
    EXPECT_NE(ReadLog().find("run-after"), std::string::npos);

    fs::remove(path);
    // A link to a file outside the log folder is put where the log lives before the next start.
    fs::create_symlink(target, path);
    // At start the link is replaced by a real file that notes it was a link. A link made during
    // the run gets none of the rows written afterwards.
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
    // The file the link named is untouched.
    EXPECT_EQ(ReadTextFile(target), "precious");
    // the log of this process goes on in a file of its own
    fs::remove(path);
    zftest::WriteText(path, "");
}
