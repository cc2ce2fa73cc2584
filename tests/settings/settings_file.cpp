// The settings file: first start, missing attributes, the current-folder copy, saving into an
// existing file, damaged files and a folder that cannot be written.
#include "support/shell_test_util.h"

#include "engine/base/engine_xml.h"
#include "settings/main_settings.h"
#include "engine/base/engine_userfolder.h"

#include <sys/stat.h>

#include <limits>

#include <gtest/gtest.h>

using namespace shell_test;

namespace {

// The attributes of "//Config/Options" of the file, "" for a missing one.
std::string Attr(const std::string& path, const char* name)
{
    // The file is opened again on every call, so each read sees what is on disk at that moment.
    CXMLFile file(path);
    // The empty default makes a missing attribute read as "".
    return file.SelectSingleNode("//Config/Options").GetAttribute(name, "");
}

class Settings : public ::testing::Test {
protected:
    TempDir user;        // the user folder
    TempDir current;     // the current folder (no "Config.xml" unless a test writes one)
    // The process works from the empty current folder for the whole test, so the only Config.xml
    // there is one a test writes itself.
    ScopedChdir in_current{current.path()};
    std::string path = user / "Config.xml";
};

TEST_F(Settings, FirstStartWritesTheDefaultsAndLoadsThemNextTime)
{
    CGameSettings settings(path);
    LogWatch mark;
    // With no file present, EnsureLoaded writes the defaults and logs it; IsLoaded stays false
    // because nothing was read.
    SettingsRecord& r = settings.EnsureLoaded();
    EXPECT_NE(mark.Text().find("Unable to load game settings, create default."), std::string::npos);
    EXPECT_FALSE(settings.IsLoaded());
    EXPECT_EQ(r, SettingsRecord());
    // Only these seven attributes are written on first start; show_fps, keys and no_logo are not
    // written at all.
    const std::pair<const char*, const char*> written[] = {{"snd_vol", "75"}, {"mus_vol", "50"}, {"gamma", "0"},
                                                           {"windowed", "0"}, {"language", "0"}, {"sensitivity", "15"},
                                                           {"swap_buttons", "0"}};
    for (const auto& [name, value] : written) EXPECT_EQ(Attr(path, name), value) << name;
    for (const char* name : {"show_fps", "keys", "no_logo"}) EXPECT_EQ(Attr(path, name), "") << name;

    // A second call on the same object reads the file just written, and only now reports the
    // settings as loaded.
    settings.EnsureLoaded();
    EXPECT_TRUE(settings.IsLoaded());
    EXPECT_EQ(settings.Record().snd_vol, 75);
    EXPECT_EQ(settings.Record().sensitivity, 15);
}

TEST_F(Settings, MissingAttributesTakeTheFileDefaultsAndSavingKeepsTheRest)
{
    WriteText(path, "<Config><Options keys=\"1\" extra=\"kept\"/><Other a=\"b\"/></Config>");
    CGameSettings settings(path);
    SettingsRecord& r = settings.EnsureLoaded();
    EXPECT_TRUE(settings.IsLoaded());
    // Attributes missing from an existing Options element take the file defaults 100, 100 and 13,
    // which differ from the 75, 50 and 15 written on first start.
    EXPECT_EQ(r.snd_vol, 100);
    EXPECT_EQ(r.mus_vol, 100);
    EXPECT_EQ(r.sensitivity, 13);
    EXPECT_TRUE(r.keys);
    EXPECT_FALSE(r.no_logo);

    r.gamma = 3;
    r.windowed = true;
    // Save writes into the existing document, so the unknown attribute extra and the Other element
    // both survive.
    settings.Save();
    EXPECT_EQ(Attr(path, "snd_vol"), "100");
    EXPECT_EQ(Attr(path, "gamma"), "3");
    EXPECT_EQ(Attr(path, "windowed"), "1");
    EXPECT_EQ(Attr(path, "sensitivity"), "13");
    EXPECT_EQ(Attr(path, "keys"), "1");
    EXPECT_EQ(Attr(path, "extra"), "kept");
    CXMLFile file(path);
    EXPECT_EQ(file.SelectSingleNode("//Config/Other").GetAttribute("a"), "b");
}

// A setting whose text is not wholly a whole number is mended as one out of range: the default
// with a log line naming it, and the file is written again at once, the file as it was kept beside it.
TEST_F(Settings, NumbersThatAreNotWholeTakeTheDefaultWithALogLine)
{
    // An exponent, a leading space and trailing text each make a value not a whole number; only
    // sensitivity "15" is taken as written.
    const std::string text =
        "<Config><Options snd_vol=\"NaN\" mus_vol=\"1e40\" gamma=\" 3junk\" sensitivity=\"15\"/></Config>";
    WriteText(path, text);
    CGameSettings settings(path);
    zftest::LogWatch log;
    const SettingsRecord& r = settings.EnsureLoaded();
    EXPECT_EQ(r.snd_vol, 100);
    EXPECT_EQ(r.mus_vol, 100);
    EXPECT_EQ(r.gamma, 0);
    EXPECT_EQ(r.sensitivity, 15);
    for (const char* line : {"game setting snd_vol=\"NaN\" is not a whole number, 100 is used.",
                             "game setting mus_vol=\"1e40\" is not a whole number, 100 is used.",
                             "game setting gamma=\" 3junk\" is not a whole number, 0 is used."})
        EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
    // The mended values are on disk at once, without any call to Save.
    EXPECT_EQ(Attr(path, "snd_vol"), "100");
    EXPECT_EQ(Attr(path, "gamma"), "0");
    EXPECT_TRUE(log.Has("Warning: game settings '" + path + "' are mended; the file as it was is kept as '" + path +
                        ".bad-1'."))
        << log.Text();
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), text);
    // Read again, the mended file needs nothing more and nothing more is kept.
    CGameSettings again(path);
    again.EnsureLoaded();
    EXPECT_FALSE(std::filesystem::exists(path + ".bad-2"));
}

TEST_F(Settings, CurrentFolderCopyIsReadAndTheUserFileMadeOnSave)
{
    // No user file exists, so the copy in the current folder is read, and loading it does not
    // create the user file.
    WriteText(current / "Config.xml", "<Config><Options snd_vol=\"33\" no_logo=\"1\"/></Config>");
    CGameSettings settings(path);
    EXPECT_EQ(settings.EnsureLoaded().snd_vol, 33);
    EXPECT_TRUE(settings.Record().no_logo);
    EXPECT_FALSE(std::filesystem::exists(path));
    LogWatch mark;
    // The first Save creates the user file and logs it, and leaves the current-folder copy exactly
    // as it was.
    settings.Save();
    EXPECT_NE(mark.Text().find("No game settings file, create new."), std::string::npos);
    EXPECT_EQ(Attr(path, "snd_vol"), "33");
    EXPECT_EQ(ReadTextFile("Config.xml"), "<Config><Options snd_vol=\"33\" no_logo=\"1\"/></Config>");
}

TEST_F(Settings, FileWithoutOptionsStillStoresTheSettings)
{
    // With no Options element the record is SettingsRecord's own defaults rather than the file
    // defaults, yet it still counts as loaded.
    WriteText(path, "<Config><Other/></Config>");
    CGameSettings settings(path);
    EXPECT_EQ(settings.EnsureLoaded(), SettingsRecord());
    EXPECT_TRUE(settings.IsLoaded());
    settings.Record().language = 2;
    settings.Save();
    EXPECT_EQ(Attr(path, "language"), "2");
    CXMLFile file(path);
    EXPECT_TRUE(file.SelectSingleNode("//Config/Other").IsValid());
}

TEST_F(Settings, DamagedFileIsKeptAsideNotOverwritten)
{
    const std::string damaged = "<Config><Options snd_vol=\"12\"";   // cut short
    // A load and a save made before any load each meet the damaged file.
    for (const char* name : {"load", "save"}) {
        SCOPED_TRACE(name);
        // The user folder is emptied every round, so the kept copy is ".bad-1" both times.
        std::filesystem::remove_all(user.path());
        std::filesystem::create_directories(user.path());
        WriteText(path, damaged);
        CGameSettings settings(path);
        LogWatch mark;
        if (std::string(name) == "load") settings.EnsureLoaded();
        else settings.Save();
        EXPECT_NE(mark.Text().find("cannot be read"), std::string::npos) << mark.Text();
        EXPECT_EQ(ReadTextFile(path + ".bad-1"), damaged);
        // After the damaged text is kept aside, a fresh file is written from the record with the
        // default snd_vol of 75.
        EXPECT_EQ(Attr(path, "snd_vol"), "75");   // a fresh file with the record
    }
}

TEST_F(Settings, UnwritableFileIsAnErrorWithTheText)
{
    // A plain file stands where the folder should be, so no Config.xml can be created under it.
    WriteText(user / "blocker", "a file, not a folder");
    CGameSettings settings(user / "blocker/Config.xml");
    LogWatch mark;
    EXPECT_NO_THROW(settings.EnsureLoaded());   // logged; the game goes on with the defaults
    EXPECT_EQ(settings.Record(), SettingsRecord());
    EXPECT_NE(mark.Text().find("Error: \"Unable to save game settings!\""), std::string::npos);
}

TEST_F(Settings, DisplayModeToggleStoresTheWindowedFlag)
{
    std::filesystem::remove(g_Settings.GetPath());
    g_Settings.Load();
    // The flag stored is the opposite of the argument: false stores windowed "1" and true stores
    // "0".
    StoreDisplayMode(false);
    EXPECT_EQ(Attr(g_Settings.GetPath(), "windowed"), "1");
    StoreDisplayMode(true);
    EXPECT_EQ(Attr(g_Settings.GetPath(), "windowed"), "0");
    SettingsRecord copy = g_Settings.EnsureLoaded();
    copy.mus_vol = 7;
    // Assign writes straight away, so mus_vol 7 is on disk without a call to Save.
    g_Settings.Assign(copy);
    EXPECT_EQ(Attr(g_Settings.GetPath(), "mus_vol"), "7");

    // A settings file that cannot be written: the toggle is logged and the game goes on.
    std::filesystem::remove(g_Settings.GetPath());
    // A directory at the file's path makes every write fail; it is removed at the end so later
    // tests find the path free.
    std::filesystem::create_directory(g_Settings.GetPath());
    LogWatch mark;
    EXPECT_NO_THROW(OnDisplayModeChanged());
    EXPECT_NE(mark.Text().find("window mode not stored"), std::string::npos) << mark.Text();
    std::filesystem::remove(g_Settings.GetPath());
}

// The renderer an earlier start found, by its name in the file; any other name is no verdict.
TEST_F(Settings, TheKeptRendererVerdictIsReadByName)
{
    // Names must match exactly: "Software" with a capital letter and the empty name both give
    // rvUnknown.
    struct Case { const char* name; ERendererVerdict verdict; } cases[] = {
        {"software", rvSoftware}, {"accelerated", rvAccelerated}, {"", rvUnknown}, {"Software", rvUnknown},
    };
    for (const Case& c : cases) {
        WriteText(g_Settings.GetPath(), std::string("<Config><Options renderer=\"") + c.name + "\"/></Config>");
        g_Settings.Load();
        EXPECT_EQ(StoredRendererVerdict(), c.verdict) << c.name;
    }
    std::filesystem::remove(g_Settings.GetPath());
}

TEST(PanelSpeed, ConfiguredSpeedIsTruncatedAndBounded)
{
    // The speed is cut toward zero and then held within 1 to 800: 14.9 gives 14, 0.5 gives 1, 1e30
    // and infinity give 800, and NaN gives 1.
    const std::pair<float, int> rows[] = {{14.9f, 14}, {14.0f, 14}, {1.0f, 1}, {0.5f, 1}, {-3.0f, 1},
                                          {1e30f, 800}, {std::numeric_limits<float>::infinity(), 800},
                                          {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& [configured, speed] : rows) EXPECT_EQ(PanelSlideSpeedOf(configured), speed) << configured;
}

TEST_F(Settings, UserFolderIsPrivate)
{
    struct stat st {};
    ASSERT_EQ(::stat(GetUserDataFolder().c_str(), &st), 0);
    // Only the owner may read, write or enter the folder; the trailing slash lets a file name be
    // appended directly.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetUserDataFolder().back(), '/');
}

} // namespace
