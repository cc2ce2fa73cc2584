// The options dialog stepped frame by frame on the real engine core: each slider is heard, seen and
// felt at once, "Config.xml" (a real file in a folder of the test's own) is written when the dialog
// leaves the screen, and the window mode follows the check box or Alt+Enter.
#include "menu/menu_options.h"

#include "menu_dialogs_fixture.h"

#include "engine/core/engine_graphics_internal.h"
#include "support/recording_engine.h"

#include <algorithm>
#include <filesystem>

namespace {

// The dialog's layout as the menu files give it. Both mouse notes sit at left 550, top 280, so the
// tests tell them apart by which one is visible, not by where it is drawn.
const char* const kLayout = R"(<Dialogs>
  <OptionsDialog>
    <Control type="TRACKBAR" id="ID_SOUND" left="250" top="150" width="300" height="26"/>
    <Control type="TRACKBAR" id="ID_MUSIC" left="250" top="200" width="300" height="26"/>
    <Control type="TRACKBAR" id="ID_GAMMA" left="250" top="250" width="300" height="26"/>
    <Control type="TRACKBAR" id="ID_MOUSE" left="250" top="300" width="300" height="26"/>
    <Control type="LABEL" id="ID_MOUSE_DESKTOP" caption="Options_mouse_desktop" left="550" top="280"/>
    <Control type="LABEL" id="ID_MOUSE_OWN" caption="Options_mouse_own" left="550" top="280"/>
    <Control type="CHECK_BOX" id="ID_WINDOWED" left="250" top="350" width="24" height="24"/>
    <Control type="BUTTON" id="ID_BACK" left="350" top="450" width="100" height="30"/>
  </OptionsDialog>
</Dialogs>)";

// Each test gets the dialog on the real engine core, a Config.xml of its own whose window mode
// matches the display, and g_Settings pointed at that file. The destructor puts the process-wide
// settings back for the next test.
class Options : public menutest::MenuDialogs {
protected:
    // _saved_settings copies g_Settings in the initializer list, before the body replaces it, so
    // the destructor can restore what the tests found.
    Options() : MenuDialogs(kLayout), _saved_settings(g_Settings)
    {
        // Without a working engine core no file is written; the tests report that through their
        // own checks of ready.
        if (!ready) return;
        // The settings file the player left: the window mode the display is in now.
        CGameSettings file(ConfigPath());
        // windowed is the inverse of IsFullscreen, so the file and the display start in agreement.
        file.Record().windowed = !CEngineCore::Instance().IsFullscreen();
        file.CreateFile();
        // g_Settings is rebuilt on the same path, so the settings the dialog reads and writes are
        // this test's own file.
        g_Settings = CGameSettings(ConfigPath());
    }
    ~Options() override { g_Settings = _saved_settings; }

    // dir is the fixture's folder; operator/ joins the path, and the result converts to
    // std::string.
    std::string ConfigPath() const { return dir / "Config.xml"; }
    // The settings as the file now holds them.
    SettingsRecord OnDisk() const
    {
        // A fresh CGameSettings reads the file itself, so a value changed only in g_Settings or in
        // the dialog's copy does not show here.
        CGameSettings file(ConfigPath());
        return file.EnsureLoaded();
    }
    // WriteConfig replaces the whole record on disk and re-points g_Settings at it. ASSERT_TRUE
    // inside this void helper only returns from the helper, so a failed write does not by itself
    // stop the calling test.
    void WriteConfig(const SettingsRecord& record)
    {
        CGameSettings file(ConfigPath());
        file.Record() = record;
        ASSERT_TRUE(file.CreateFile());
        g_Settings = CGameSettings(ConfigPath());
    }
    // Open loads the dialog from its layout node, starts the slide in and steps frames until
    // IsShown. ready is checked first, so a failed SDL setup reports SDL_GetError.
    void Open()
    {
        ASSERT_TRUE(ready) << SDL_GetError();
        ASSERT_TRUE(dialog.Load(Node("OptionsDialog")));
        dialog.ShowModal();
        ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.IsShown(); }));
    }
    // Close starts the slide out and steps frames until the dialog is no longer visible. That is
    // the point where the tests expect the settings to be applied and written.
    void Close()
    {
        dialog.Hide();
        ASSERT_TRUE(RunUntil(dialog, [&] { return !dialog.IsVisible(); }));
    }
    std::shared_ptr<CMenuTrackBar> Bar(const char* id) { return dialog.GetControl<CMenuTrackBar>(id); }
    std::shared_ptr<CMenuCheckBox> Box() { return dialog.GetControl<CMenuCheckBox>("ID_WINDOWED"); }
    // The gamma the graphics layer holds is ten times the slider position in these tests: 3 reads
    // back as 30, and 10 reads back as 100.
    int GammaShown() { return CEngineCore::Instance().GetGraphics()->GetGammaAdd(); }

    COptionsDialog dialog;

private:
    // The settings from before the fixture, restored in the destructor.
    CGameSettings _saved_settings;
};

TEST_F(Options, SlidersActAtOnceAndTheSettingsFileIsWrittenWhenTheDialogLeaves)
{
    Open();
    // Open fills the sliders from the fixture's Config.xml, which set only windowed: sound 75,
    // music 50, mouse 15 within 5 to 20, and gamma up to 10.
    EXPECT_EQ(Bar("ID_SOUND")->GetPosition(), 75);
    EXPECT_EQ(Bar("ID_MUSIC")->GetPosition(), 50);
    EXPECT_EQ(Bar("ID_GAMMA")->GetMax(), 10);
    EXPECT_EQ(Bar("ID_MOUSE")->GetMin(), 5);
    EXPECT_EQ(Bar("ID_MOUSE")->GetMax(), 20);
    EXPECT_EQ(Bar("ID_MOUSE")->GetPosition(), 15);
    // The open sound is counted once. The log is then cleared, so later checks see only what the
    // slider moves cause.
    EXPECT_EQ(sound.Count("PlaySample int_panel_open"), 1u) << "the slide's open sound is queued";
    sound.Clear();

    // Moved by the player: heard, seen and felt at once, not yet written.
    Bar("ID_MUSIC")->SetPosition(20);
    // SetVolumes takes music first, then sound: music moved to 20 with sound still at 75 gives
    // "SetVolumes 20 75".
    EXPECT_EQ(sound.Calls("SetVolumes"), std::vector<std::string>{"SetVolumes 20 75"});
    Bar("ID_SOUND")->SetPosition(40);
    EXPECT_EQ(sound.Calls("SetVolumes").back(), "SetVolumes 20 40");
    Bar("ID_GAMMA")->SetPosition(3);
    EXPECT_EQ(GammaShown(), 30);
    // 14 is past the slider's maximum, so the dialog's copy holds 10.
    Bar("ID_GAMMA")->SetPosition(14);
    EXPECT_EQ(dialog.GetCopy().gamma, 10) << "the slider stops at 10";
    // The mouse speed reaches the fixture's recorded mouse at once.
    Bar("ID_MOUSE")->SetPosition(8);
    EXPECT_EQ(mouse.sensitivity, 8);
    // Five frames later, the file and g_Settings still hold music 50: moves live only in the
    // dialog's copy until the dialog leaves the screen.
    for (int i = 0; i < 5; ++i) Frame(dialog);
    EXPECT_EQ(OnDisk().mus_vol, 50);
    EXPECT_EQ(g_Settings.Record().mus_vol, 50);

    // A setting the dialog does not show, changed meanwhile, is not put back by it.
    g_Settings.Record().language = 1;
    // Leaving (BACK, then the menu's slide out): applied, kept and written, the close sound queued.
    Click(dialog, dialog, "ID_BACK");
    // BACK sets orClosed. The test clears the result as the owning menu would, and clears the
    // sound log so that only the calls made while leaving are counted.
    EXPECT_EQ(dialog.GetResult(), orClosed);
    dialog.SetResult(0);
    sound.Clear();
    Close();
    const SettingsRecord disk = OnDisk();
    EXPECT_EQ(disk.snd_vol, 40);
    EXPECT_EQ(disk.mus_vol, 20);
    EXPECT_EQ(disk.gamma, 10);
    EXPECT_EQ(disk.sensitivity, 8);
    // language 1 was set in g_Settings while the dialog was open, and it survives the write.
    EXPECT_EQ(disk.language, 1);
    EXPECT_EQ(g_Settings.Record(), disk);
    // Leaving sets the volumes once more, with the final music 20 and sound 40.
    EXPECT_EQ(sound.Calls("SetVolumes"), std::vector<std::string>{"SetVolumes 20 40"});
    EXPECT_EQ(sound.Count("PlaySample int_panel_open"), 1u) << "the slide's close sound is queued";
    EXPECT_EQ(GammaShown(), 100);
    // The engine core is one instance for all tests, so its gamma is put back to 0 here.
    CEngineCore::Instance().SetGamma(0);
}

// Beside the mouse speed the dialog says what it does: at the settings' own speed the pointer is the
// desktop's; at any other the game moves it at its own speed in full screen.
TEST_F(Options, TheNoteBesideTheMouseSpeedSaysWhatItDoes)
{
    Open();
    const auto shows = [&](const char* id) { return dialog.GetControl(id)->IsVisible(); };
    // The list starts and ends at 15, the position Open shows. Each speed must show exactly one of
    // the two notes.
    for (const int speed : {15, 8, 20, 15}) {
        Bar("ID_MOUSE")->SetPosition(speed);
        EXPECT_EQ(shows("ID_MOUSE_DESKTOP"), speed == kSystemMouseSpeed) << speed;
        EXPECT_EQ(shows("ID_MOUSE_OWN"), speed != kSystemMouseSpeed) << speed;
    }
    // 9 is written on closing, and the reopened dialog sets its note from the settings it fills
    // in.
    Bar("ID_MOUSE")->SetPosition(9);
    Close();
    Open();
    EXPECT_TRUE(shows("ID_MOUSE_OWN")) << "filled from the settings";
    EXPECT_FALSE(shows("ID_MOUSE_DESKTOP"));
}

TEST_F(Options, TheSettingsAreAppliedOnceEachTimeTheDialogLeavesTheScreen)
{
    ASSERT_TRUE(ready);
    ASSERT_TRUE(dialog.Load(Node("OptionsDialog")));
    // The menu hides every sub-dialog at once on each entry: a hidden dialog writes nothing.
    std::filesystem::remove(ConfigPath());
    dialog.HideImmediately();
    EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
    EXPECT_TRUE(sound.Calls("SetVolumes").empty());

    // Shown at once, then sliding out and taken away at once in the middle: one apply, one write.
    dialog.ShowModalImmediately();
    Frame(dialog);
    Bar("ID_MUSIC")->SetPosition(33);
    sound.Clear();
    // Hide begins the slide out, and HideImmediately cuts it short after one frame. Together they
    // still apply and write once.
    dialog.Hide();
    Frame(dialog);
    ASSERT_TRUE(dialog.IsVisible()) << "still sliding";
    dialog.HideImmediately();
    EXPECT_EQ(sound.Calls("SetVolumes").size(), 1u);
    EXPECT_EQ(OnDisk().mus_vol, 33);

    // A dialog still sliding in, taken away at once, applies too.
    dialog.ShowModal();
    Frame(dialog);
    ASSERT_FALSE(dialog.IsShown());
    sound.Clear();
    dialog.HideImmediately();
    EXPECT_EQ(sound.Calls("SetVolumes").size(), 1u);
}

TEST_F(Options, AMouseSpeedBelowTheSliderIsShownAtItsLowestAndKeptUntilMoved)
{
    SettingsRecord record;
    // 3 lies below the slider's minimum of 5; windowed matches the display, as in the fixture.
    record.sensitivity = 3;
    record.windowed = !CEngineCore::Instance().IsFullscreen();
    WriteConfig(record);
    // Both ways of opening are tried, and each round closes without moving the slider.
    for (bool at_once : {false, true}) {
        SCOPED_TRACE(at_once ? "shown at once" : "sliding in");
        ASSERT_TRUE(dialog.Load(Node("OptionsDialog")));
        if (at_once) dialog.ShowModalImmediately();
        else dialog.ShowModal();
        ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.IsShown(); }));
        // The slider shows no less than 5, but the dialog's copy keeps 3. Closing writes 3 and
        // gives 3 to the mouse.
        EXPECT_EQ(Bar("ID_MOUSE")->GetPosition(), 5);
        EXPECT_EQ(dialog.GetCopy().sensitivity, 3);
        Close();
        EXPECT_EQ(OnDisk().sensitivity, 3);
        EXPECT_EQ(mouse.sensitivity, 3);
        // The controls are cleared so the next round's Load starts from an empty dialog.
        dialog.ClearControls();
    }
    ASSERT_TRUE(dialog.Load(Node("OptionsDialog")));
    dialog.ShowModal();
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.IsShown(); }));
    // Once the player moves the slider, its value replaces the 3 that was below the range.
    Bar("ID_MOUSE")->SetPosition(6);
    Close();
    EXPECT_EQ(OnDisk().sensitivity, 6);
}

TEST_F(Options, TheWindowCheckBoxClickedTwiceSwitchesNothing)
{
    Open();
    const bool windowed = !CEngineCore::Instance().IsFullscreen();
    EXPECT_EQ(Box()->IsChecked(), windowed);
    // LogWatch gathers log lines from here on; a mode switch logs "Toggling to", as the Alt+Enter
    // test counts.
    zftest::LogWatch log;
    Click(dialog, dialog, "ID_WINDOWED");
    EXPECT_EQ(Box()->IsChecked(), !windowed);
    EXPECT_EQ(dialog.GetCopy().windowed, !windowed);
    // One click flips the box and the dialog's copy, and marks the window mode as chosen by the
    // player.
    EXPECT_TRUE(dialog.IsWindowedChosen());
    // Frames must not put the display's mode back into the box.
    for (int i = 0; i < 3; ++i) Frame(dialog);
    EXPECT_EQ(Box()->IsChecked(), !windowed) << "the player's choice is not overwritten by the mode";
    // The second click returns to the display's mode, so closing switches nothing, and
    // IsWindowedChosen reads false afterwards.
    Click(dialog, dialog, "ID_WINDOWED");
    EXPECT_EQ(dialog.GetCopy().windowed, windowed);
    Close();
    EXPECT_FALSE(log.Has("Toggling to")) << log.Text();
    EXPECT_EQ(!CEngineCore::Instance().IsFullscreen(), windowed);
    EXPECT_EQ(OnDisk().windowed, windowed);
    EXPECT_FALSE(dialog.IsWindowedChosen());
}

TEST_F(Options, AnAltEnterSwitchWhileOpenShowsInTheCheckBoxAndIsKept)
{
    Open();
    CEngineCore& core = CEngineCore::Instance();
    const bool windowed = !core.IsFullscreen();
    zftest::LogWatch log;
    // What Alt+Enter does.
    if (!core.ToggleFullscreen()) GTEST_SKIP() << "this display cannot switch its mode";
    // One frame is enough for the box to show the new mode.
    Frame(dialog);
    EXPECT_EQ(Box()->IsChecked(), !windowed);
    Close();
    // Exactly one "Toggling to", from the Alt+Enter switch: closing keeps the new mode and writes
    // it.
    EXPECT_EQ(log.Count("Toggling to"), 1u) << "not switched back on closing\n" << log.Text();
    EXPECT_EQ(!core.IsFullscreen(), !windowed);
    EXPECT_EQ(OnDisk().windowed, !windowed);
    // The shared engine core is switched back for the tests that follow.
    core.ToggleFullscreen();
}

TEST_F(Options, AModeTheDisplayRefusesIsLoggedOnceAndStillKept)
{
    ASSERT_TRUE(ready);
    // g_EngineCore is pointed at a RecordingEngine whose toggle_result of false makes each toggle
    // report failure. The real core is kept in real and put back after the rounds.
    RecordingEngine engine;
    engine.toggle_result = false;
    IEngineCore* const real = g_EngineCore;
    g_EngineCore = &engine;
    ASSERT_TRUE(dialog.Load(Node("OptionsDialog")));
    const bool windowed = !engine.IsFullscreen();
    zftest::LogWatch log;
    // Two rounds of open, click and close. Each close asks for one toggle, and the file keeps the
    // chosen mode even though the display refused it.
    for (int round = 0; round < 2; ++round) {
        dialog.ShowModal();
        ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.IsShown(); }));
        Click(dialog, dialog, "ID_WINDOWED");
        Close();
        EXPECT_EQ(engine.toggles, round + 1);
        EXPECT_EQ(OnDisk().windowed, !windowed) << "the next start opens in the chosen mode";
    }
    g_EngineCore = real;
    // Two refused toggles produce one error line.
    EXPECT_EQ(log.Count("Error: failed to toggle windowed/fullscreen!"), 1u) << log.Text();
}

} // namespace

namespace {

TEST_F(Options, ALayoutWithoutAControlFailsWhenLoaded)
{
    ASSERT_TRUE(ready);
    // A missing dialog node makes Load return false rather than throw.
    EXPECT_FALSE(dialog.Load(Node("NoSuchDialog")));
    struct Row {
        const char* layout;
        const char* error;
    };
    // Each layout lacks one thing. The first has only ID_SOUND; the second has ID_MOUSE as a
    // BUTTON where a trackbar is needed. Both throw std::runtime_error with the message given.
    const Row rows[] = {
        {R"(<Dialogs><OptionsDialog><Control type="TRACKBAR" id="ID_SOUND"/></OptionsDialog></Dialogs>)",
         "Control not found"},
        {R"(<Dialogs><OptionsDialog>
              <Control type="TRACKBAR" id="ID_SOUND"/><Control type="TRACKBAR" id="ID_MUSIC"/>
              <Control type="TRACKBAR" id="ID_GAMMA"/><Control type="BUTTON" id="ID_MOUSE"/>
            </OptionsDialog></Dialogs>)",
         "Bad control cast"},
    };
    for (const Row& r : rows) {
        CXMLFile file;
        const std::string text = r.layout;
        // LoadXml takes the text as bytes.
        ASSERT_TRUE(file.LoadXml(std::vector<uint8_t>(text.begin(), text.end())));
        COptionsDialog bad;
        try {
            bad.Load(file.SelectSingleNode("//Dialogs/OptionsDialog"));
            // Reached only when Load returned without throwing.
            ADD_FAILURE() << "no exception for " << r.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

} // namespace
