// Dialogs, sliding dialogs and page controls.
#include "support/gui_test_util.h"

#include "engine/sound/engine_soundqueue.h"

#include <cmath>

using namespace guitest;

namespace {

// Five controls: labels at indices 0, 2 and 4 and buttons at 1 and 3. ID_OK covers x 100 to 180
// and y 100 to 130, and ID_CANCEL covers x 200 to 280, so the tests click (120, 110) and (220,
// 110).
const char* const kLayout = R"(<Dialogs><Test>
  <Control type="LABEL" id="ID_L0" caption="Dlg_ok"/>
  <Control type="BUTTON" id="ID_OK" left="100" top="100" width="80" height="30"/>
  <Control type="LABEL" id="ID_L2" caption="Dlg_ok" left="10" top="5" width="20" height="20"/>
  <Control type="BUTTON" id="ID_CANCEL" left="200" top="100" width="80" height="30"/>
  <Control type="LABEL" id="ID_L4" caption="Dlg_ok"/>
</Test></Dialogs>)";

// Writes down its hooks and sets result codes by the clicked control's id.
template <class Base>
class Recording : public Base {
public:
    using Base::Base;
    // Hook calls in the order they happened. A trailing "!" marks the immediate variant of show or
    // hide.
    std::vector<std::string> hooks;
    // While true, a click on ID_CANCEL also hides the dialog. The re-entrancy test depends on that
    // hide happening in the middle of the control loop.
    bool hide_on_cancel = true;

    void OnShow(bool immediate) override { hooks.push_back(immediate ? "show!" : "show"); Base::OnShow(immediate); }
    void OnHide(bool immediate) override { hooks.push_back(immediate ? "hide!" : "hide"); Base::OnHide(immediate); }
    // Only records the call and never runs the base version.
    void OnProcessInput() override { hooks.push_back("input"); }
    void OnProcessed() override { hooks.push_back("processed"); Base::OnProcessed(); }
    // Only records the call, so none of the base dialog's own drawing runs here.
    void OnDraw() override { hooks.push_back("draw"); }
    void OnAfterProcess() override { hooks.push_back("after"); }
    // ID_OK leaves result 1 and ID_CANCEL leaves result 2. A click on any other control is
    // recorded but changes no result.
    void OnClick(CBaseControl* c) override
    {
        hooks.push_back("click " + c->GetId());
        if (c->GetId() == "ID_OK") this->SetResult(1);
        if (c->GetId() == "ID_CANCEL") {
            this->SetResult(2);
            if (hide_on_cancel) this->Hide();
        }
    }
    // Clearing after the move leaves the member in a known empty state, so the next Take returns
    // only the hooks called since this one.
    std::vector<std::string> Take() { auto h = std::move(hooks); hooks.clear(); return h; }
};

using TestDialog = Recording<CBaseDialog>;
using SlideDialog = Recording<CSlideableBaseDialog>;

// ASSERT_TRUE inside a helper returns only from the helper, so a failed load does not stop the
// calling test by itself.
void Load(CBaseDialog& d, const std::string& xml = kLayout) { ASSERT_TRUE(d.Load(Node(xml, "//Dialogs/Test"))); }

// Three frames with the pointer up, down and up again. Each frame gets one Process call, so the
// dialog sees a hover, a press and a release at the same point.
void Click(GuiEnvironment& env, CBaseDialog& d, int x, int y)
{
    for (bool down : {false, true, false}) {
        env.mouse.Frame(x, y, down);
        d.Process();
    }
}

} // namespace

TEST(Dialog, StateMachine)
{
    GuiEnvironment env(kCatalogue);
    // Short aliases for the state bits keep each row of the table on one line.
    enum { O = dsOpening, C = dsClosing, S = dsShown, M = dsModal };
    const struct {
        uint32_t start;
        const char* op;
        uint32_t end;
        const char* hook;
    } cases[] = {
        {0, "Show", O, "show"}, {O, "Show", O, ""}, {S | M, "Show", S | M, ""}, {C, "Show", O, "show"},
        {0, "ShowImmediately", S, "show!"}, {O | C, "ShowImmediately", S, "show!"}, {S, "ShowImmediately", S, ""},
        {S | M, "Hide", C, "hide"}, {O, "Hide", O, ""}, {0, "Hide", 0, ""},
        {O | M, "HideImmediately", 0, "hide!"}, {C, "HideImmediately", 0, "hide!"}, {0, "HideImmediately", 0, ""},
        {O, "Finish", S, ""}, {C, "Finish", 0, ""}, {O | C, "Finish", S | C, ""},
    };
    // Each row starts from a fresh dialog. For example, {O | C, "Finish", S | C} means that
    // finishing a transition turns opening into shown but leaves the closing bit set.
    for (const auto& c : cases) {
        TestDialog d;
        // Setting raw bits calls no hook, so any hook recorded afterwards comes from the operation
        // under test.
        d.SetStateBits(c.start, true);
        const std::string op = c.op;
        if (op == "Show") d.Show();
        if (op == "ShowImmediately") d.ShowImmediately();
        if (op == "Hide") d.Hide();
        if (op == "HideImmediately") d.HideImmediately();
        if (op == "Finish") d.FinishTransition();
        EXPECT_EQ(d.GetState(), c.end) << c.op << " from " << c.start;
        const auto hooks = d.Take();
        // Only the first hook is compared, and an empty string in the table stands for "no hook
        // called".
        EXPECT_EQ(hooks.empty() ? std::string() : hooks[0], c.hook) << c.op << " from " << c.start;
    }
    // A modal show clears the result and the focus.
    TestDialog d;
    Load(d);
    d.ShowModalImmediately();
    d.MoveFocus(1);
    d.SetResult(5);
    // The dialog is already shown and modal, so ShowModal does not reopen it (the row {S | M,
    // "Show"}). It still resets the result and the focus that were set just before.
    d.ShowModal();
    EXPECT_EQ(d.GetState(), uint32_t(dsShown | dsModal));
    EXPECT_EQ(d.GetResult(), 0);
    EXPECT_EQ(d.GetFocused(), -1);
}

TEST(Dialog, ProcessOrderInputOnlyWhileShownAndModal)
{
    GuiEnvironment env(kCatalogue);
    TestDialog d;
    Load(d);
    // A dialog that was never shown reports through Process that it did nothing.
    EXPECT_FALSE(d.Process());
    EXPECT_TRUE(d.Take().empty()) << "a hidden dialog calls no hook";

    d.ShowModal();
    // The pointer rests over ID_OK. The first frame after ShowModal is still the opening frame, so
    // the button must not become hovered yet.
    env.mouse.Frame(120, 110, false);
    EXPECT_TRUE(d.Process());
    EXPECT_EQ(d.Take(), (std::vector<std::string>{"show", "processed", "draw", "after"})) << "no input while opening";
    EXPECT_TRUE(d.IsShown());
    EXPECT_FALSE(d.GetControl<CMenuButton>("ID_OK")->IsHovered());

    // After the first frame the dialog is shown, so this frame runs input and the hover takes
    // effect.
    d.Process();
    EXPECT_EQ(d.Take(), (std::vector<std::string>{"input", "processed", "draw", "after"}));
    EXPECT_TRUE(d.GetControl<CMenuButton>("ID_OK")->IsHovered());

    // Shown without modality: no input, and the hover it had is forgotten.
    d.SetModal(false);
    // Dropping modality stops input, and it also clears the hover the button had.
    d.Process();
    EXPECT_EQ(d.Take(), (std::vector<std::string>{"processed", "draw", "after"}));
    EXPECT_FALSE(d.GetControl<CMenuButton>("ID_OK")->IsHovered());

    // A derived dialog that hides the render list still gets its own drawing.
    d.SetStateBits(dsRenderListHidden, true);
    // The engine records are cleared so that the check below sees only draws from this frame.
    env.engine.ClearRecords();
    d.Process();
    EXPECT_TRUE(env.engine.draws.empty());
    EXPECT_EQ(d.Take().back(), "after");
    d.SetStateBits(dsRenderListHidden, false);

    // The frame that ends a plain dialog's closing draws nothing of it, yet ends its processing.
    d.Hide();
    d.Take();
    d.Process();
    EXPECT_EQ(d.Take(), (std::vector<std::string>{"processed", "after"}));
    EXPECT_FALSE(d.IsVisible());
}

TEST(Dialog, ClicksLeaveResultCodesAndAHandlerThatHidesStopsTheFrame)
{
    GuiEnvironment env(kCatalogue);
    TestDialog d;
    Load(d);
    d.ShowModalImmediately();
    // Over three frames the click must be reported exactly once, not once per frame.
    Click(env, d, 120, 110);
    EXPECT_EQ(d.GetResult(), 1);
    const auto hooks = d.Take();
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "click ID_OK"), 1);

    d.SetResult(0);
    Click(env, d, 220, 110);
    EXPECT_EQ(d.GetResult(), 2);
    EXPECT_FALSE(d.IsVisible()) << "the cancel handler hid it";

    // Re-entrancy: a handler hiding the dialog in the middle of the control loop keeps the controls
    // after it from taking input in that frame (here both buttons lie under the pointer).
    TestDialog twice;
    // Both buttons cover the same rectangle and ID_CANCEL comes first. The point (20, 10) lies
    // under both buttons, so only the hide stops ID_OK from getting the click.
    Load(twice, R"(<Dialogs><Test>
        <Control type="BUTTON" id="ID_CANCEL" left="0" top="0" width="80" height="30"/>
        <Control type="BUTTON" id="ID_OK" left="0" top="0" width="80" height="30"/>
      </Test></Dialogs>)");
    twice.ShowModalImmediately();
    Click(env, twice, 20, 10);
    const auto h = twice.Take();
    EXPECT_EQ(std::count(h.begin(), h.end(), "click ID_CANCEL"), 1);
    EXPECT_EQ(std::count(h.begin(), h.end(), "click ID_OK"), 0);
}

TEST(Dialog, FocusMovesAmongFocusableControls)
{
    GuiEnvironment env(kCatalogue);
    TestDialog d;
    Load(d);
    d.ShowModalImmediately();
    std::vector<int> seen;
    // Focus starts at -1. Stepping +1 goes to ID_OK (1) and then to ID_CANCEL (3), skipping the
    // labels. The third +1 wraps round to 1, and -1 wraps back to 3.
    for (int dir : {+1, +1, +1, -1}) {
        ASSERT_TRUE(d.MoveFocus(dir));
        seen.push_back(d.GetFocused());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 1, 3}));
    // The control that loses the focus is told, and the pointer follows the focus.
    EXPECT_FALSE(d.GetControl<CMenuButton>("ID_OK")->IsFocused());
    EXPECT_TRUE(d.GetControl<CMenuButton>("ID_CANCEL")->IsFocused());
    // The warp goes to the centre of ID_CANCEL: 200 + 80 / 2 = 240 and 100 + 30 / 2 = 115.
    EXPECT_EQ(env.mouse.warps.back(), std::make_pair(240, 115));
    // Left moves the focus backwards and Down moves it forwards. A letter key leaves it where it
    // is.
    d.OnKey(VK_LEFT_CODE);
    EXPECT_EQ(d.GetFocused(), 1);
    d.OnKey(VK_DOWN_CODE);
    EXPECT_EQ(d.GetFocused(), 3);
    d.OnKey('A');
    EXPECT_EQ(d.GetFocused(), 3);

    LogWatch log;
    // Only steps of one are allowed. A step of 2 is logged as a failed check.
    d.MoveFocus(2);
    EXPECT_TRUE(log.Has("Verify {abs(direction) == 1} failed"));

    // With ID_OK disabled and ID_CANCEL hidden, no focusable control is left. MoveFocus fails and
    // leaves the focus index as it was, even though that index now points at a hidden control.
    d.GetControl("ID_OK")->SetEnabled(false);
    d.GetControl("ID_CANCEL")->SetVisible(false);
    const int before = d.GetFocused();
    EXPECT_FALSE(d.MoveFocus(1));
    EXPECT_EQ(d.GetFocused(), before);

    TestDialog empty;
    EXPECT_FALSE(empty.MoveFocus(1));
}

TEST(Dialog, LoadingLookupsAndBounds)
{
    GuiEnvironment env(kCatalogue);
    TestDialog d;
    LogWatch log;
    // Only ID_A (the button) and ID_C are kept. The unknown SLIDER, the second ID_A and the
    // progress bar with a bad kind are each logged and dropped. The Other element is not a
    // Control, so it is ignored.
    Load(d, R"(<Dialogs><Test>
        <Control type="BUTTON" id="ID_A" left="10" top="20" width="30" height="40"/>
        <Control type="SLIDER" id="ID_B"/>
        <Control type="LABEL" id="ID_A" left="500" top="500" width="10" height="10"/>
        <Control type="PROGRESS_BAR" id="ID_P" kind="42"/>
        <Control type="LABEL" id="ID_C" left="100" top="5" width="50" height="5"/>
        <Other/>
      </Test></Dialogs>)");
    EXPECT_EQ(d.GetControls().size(), 2u);
    EXPECT_TRUE(log.Has("Error: unknown control type 'SLIDER'"));
    EXPECT_TRUE(log.Has("Error: duplicate control id 'ID_A'"));
    EXPECT_TRUE(log.Has("Invalid progressbar kind!"));
    // The first control with a duplicated id keeps the id; the later label does not replace it.
    EXPECT_TRUE(std::dynamic_pointer_cast<CMenuButton>(d.FindControl("ID_A")));
    EXPECT_FALSE(d.FindControl("ID_B"));

    // FindControl returns an empty pointer for a missing id, while GetControl logs the missing id
    // and throws.
    EXPECT_THROW(d.GetControl("ID_X"), std::runtime_error);
    EXPECT_TRUE(log.Has("Error: control 'ID_X' not found in dialog!"));
    try {
        // The typed GetControl also throws, with a fixed message, when the control exists but has
        // another type.
        d.GetControl<CMenuLabel>("ID_A");
        ADD_FAILURE() << "a button is no label";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Bad control cast");
    }
    EXPECT_TRUE(log.Has("Error: control 'ID_A' has different type!"));

    float x0, y0, x1, y1;
    // The union of ID_A (10..40, 20..60) and ID_C (100..150, 5..10) gives x from 10 to 150 and y
    // from 5 to 60.
    ASSERT_TRUE(d.GetBounds(x0, y0, x1, y1));
    EXPECT_EQ(std::vector<float>({x0, y0, x1, y1}), std::vector<float>({10, 5, 150, 60}));
    // MoveBy shifts every control, so each edge moves by (5, -5).
    d.MoveBy(5, -5);
    d.GetBounds(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<float>({x0, y0, x1, y1}), std::vector<float>({15, 0, 155, 55}));

    // Loading again without clearing is reported and appends.
    d.LoadControls(Node(kLayout, "//Dialogs/Test"));
    EXPECT_TRUE(log.Has("Verify {_controls.empty()} failed"));
    d.ClearControls();
    // With no controls there are no bounds. Loading an empty node reports failure.
    EXPECT_FALSE(d.GetBounds(x0, y0, x1, y1));
    EXPECT_FALSE(d.Load(CXMLNode()));
}

// Sizes and places from a layout file hold what the 800 x 600 screen can show: each value beyond it
// is held at the screen's bound with a line naming the value, the control and the file.
TEST(Dialog, SizesFromALayoutFileHoldWhatTheScreenShows)
{
    GuiEnvironment env(kCatalogue);
    const zftest::TempDir dir;
    const std::string path = dir.path() + "/Huge.xml";
    zftest::WriteText(path, R"(<Dialogs><Test>
        <Control type="PANEL" id="ID_HUGE" left="-5" top="10" width="99999999" height="99999999"/>
        <Control type="BUTTON" id="ID_FAR" left="2147483647" top="-99999" width="-40" height="30"/>
        <Control type="LABEL" id="ID_FINE" left="783" top="-28" width="800" height="600"/>
      </Test></Dialogs>)");
    // The layout is read from a real file so that each warning can name the file's path.
    const CXMLFile file(path);
    TestDialog d;
    LogWatch log;
    ASSERT_TRUE(d.Load(file.SelectSingleNode("//Dialogs/Test")));
    struct Case { const char* id; float x, y, width, height; };
    // The allowed ranges are width 0 to 800, height 0 to 600, left -800 to 800 and top -600 to
    // 600. Each value outside its range is held at the nearest end. For example, ID_FAR's left of
    // 2147483647 becomes 800 and its width of -40 becomes 0.
    for (const Case& c : {Case{"ID_HUGE", -5, 10, 800, 600}, Case{"ID_FAR", 800, -600, 0, 30},
                          Case{"ID_FINE", 783, -28, 800, 600}}) {
        const CBaseControlPtr control = d.GetControl(c.id);
        EXPECT_EQ(std::vector<float>({control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight()}),
                  std::vector<float>({c.x, c.y, c.width, c.height}))
            << c.id;
    }
    const std::string in_file = " in '" + path + "' lies outside ";
    for (const std::string& line : {"width 99999999 of 'ID_HUGE'" + in_file + "0 to 800 pixels; 800 is used.",
                                   "height 99999999 of 'ID_HUGE'" + in_file + "0 to 600 pixels; 600 is used.",
                                   "left 2147483647 of 'ID_FAR'" + in_file + "-800 to 800 pixels; 800 is used.",
                                   "top -99999 of 'ID_FAR'" + in_file + "-600 to 600 pixels; -600 is used.",
                                   "width -40 of 'ID_FAR'" + in_file + "0 to 800 pixels; 0 is used."})
        EXPECT_TRUE(log.Has("Warning: " + line)) << line << "\n" << log.Text();
    // Every value of ID_FINE lies inside its range, so no warning names it.
    EXPECT_FALSE(log.Has("ID_FINE"));
    float x0, y0, x1, y1;
    ASSERT_TRUE(d.GetBounds(x0, y0, x1, y1));
    // Bounds are taken from the held values: x1 = 783 + 800 = 1583 comes from ID_FINE, y0 = -600
    // from ID_FAR, and y1 = 10 + 600 = 610 from ID_HUGE.
    EXPECT_EQ(std::vector<float>({x0, y0, x1, y1}),
              std::vector<float>({-5.0f, -600.0f, 783.0f + 800.0f, 610.0f}));
}

TEST(SlidingDialog, SlidesInFromAboveAndOutWithItsSoundOnce)
{
    GuiEnvironment env(kCatalogue);
    SetPanelSlideSpeed(14);
    SlideDialog d;
    Load(d);
    // Queued sounds are flushed before the records are cleared, so sounds from loading are not
    // counted as the open sound.
    g_SoundQueue.Update();
    env.sound.Clear();
    d.Show();
    d.SetModal(true);
    std::vector<float> offsets;
    int frames = 0;
    // The limit of 100 frames keeps a slide that never ends from hanging the test.
    while (!d.IsShown() && frames < 100) {
        env.engine.transforms.clear();
        d.Process();
        g_SoundQueue.Update();
        ++frames;
        // Each displaced drawing is followed by the normal transform again.
        if (!env.engine.transforms.empty()) {
            ASSERT_EQ(env.engine.transforms.size(), 2u);
            // Each displaced drawing records two transforms: the displaced one, then the normal
            // one again.
            offsets.push_back(env.engine.transforms[0].y + 300.0f);
            EXPECT_FLOAT_EQ(env.engine.transforms[1].y, -300.0f);
            EXPECT_FLOAT_EQ(env.engine.transforms[1].x, -400.0f);
        }
    }
    // The offsets run from -600 in steps of 14 up to -600 + 42 * 14 = -12. The next step would
    // pass zero, so those last 12 pixels are skipped and the dialog counts as shown on frame 44.
    ASSERT_EQ(offsets.size(), 43u) << "600 pixels at 14 a frame, the last 12 not slid";
    EXPECT_FLOAT_EQ(offsets[0], -600.0f);
    EXPECT_FLOAT_EQ(offsets[1], -586.0f);
    EXPECT_NEAR(offsets.back(), -12.0f, 0.01f);
    EXPECT_EQ(frames, 44) << "shown on the frame after the slide ends";
    EXPECT_EQ(env.sound.Count("PlaySample int_panel_open"), 1u);

    // Out again: upward, closing until the slide ends; Show during the slide-out opens again.
    d.Hide();
    // Three frames are too few to finish sliding out 600 pixels, so the dialog is still closing.
    for (int i = 0; i < 3; ++i) d.Process();
    EXPECT_EQ(d.GetState() & dsClosing, uint32_t(dsClosing));
    EXPECT_LT(d.GetMotion().y, 600.0f);
    // Showing again in the middle of the slide-out does not reverse from the current offset. The
    // motion goes back to 0 and the full slide-in replays, which 50 frames cover.
    d.Show();
    EXPECT_FLOAT_EQ(d.GetMotion().y, 0.0f) << "the slide restarts from the away point";
    for (int i = 0; i < 50; ++i) d.Process();
    EXPECT_TRUE(d.IsShown());

    // Immediate shows and hides neither slide nor sound.
    d.HideImmediately();
    g_SoundQueue.Update();
    env.sound.Clear();
    env.engine.transforms.clear();
    d.ShowImmediately();
    d.Process();
    g_SoundQueue.Update();
    EXPECT_TRUE(env.engine.transforms.empty());
    EXPECT_TRUE(env.sound.Calls("PlaySample").empty());
}

TEST(SlidingDialog, SpeedComesFromTheSettingAndIsAtLeastOne)
{
    GuiEnvironment env(kCatalogue);
    // A speed of 0 is raised to 1, so a slide always moves.
    SetPanelSlideSpeed(0);
    EXPECT_EQ(GetPanelSlideSpeed(), 1);
    // At 600 pixels a frame the slide is done in one frame, so the dialog is shown by the second
    // Process.
    SetPanelSlideSpeed(600);
    SlideDialog d;
    Load(d);
    EXPECT_FLOAT_EQ(d.GetMotion().speed, 600.0f);
    d.Show();
    d.Process();
    d.Process();
    EXPECT_TRUE(d.IsShown());
    // The slide speed is a global setting, so it is put back to 23 here and later tests do not
    // start at 600.
    SetPanelSlideSpeed(23);
}

TEST(PageControl, PagesSwitchAndTheirEventsReachTheOwner)
{
    GuiEnvironment env(kCatalogue);
    TestDialog d;
    Load(d, R"(<Dialogs><Test>
        <Control type="PAGECONTROL" id="ID_PAGES" left="0" top="0" width="300" height="200">
          <Page>
            <Control type="PANEL" id="ID_PANEL" width="300" height="200" expand_by_y="1"/>
            <Control type="BUTTON" id="ID_OK" left="20" top="20" width="80" height="30"/>
          </Page>
          <Page>
            <Control type="PANEL" id="ID_PANEL" width="300" height="200" expand_by_y="1"/>
            <Control type="CHECK_BOX" id="ID_CHECK" left="20" top="20" width="80" height="20"/>
          </Page>
        </Control>
      </Test></Dialogs>)");
    auto pages = d.GetControl<CMenuPageControl>("ID_PAGES");
    ASSERT_EQ(pages->GetPages().size(), 2u);
    d.ShowModalImmediately();
    // The point (40, 30) lies on page 0's ID_OK. The button's click reaches the dialog's OnClick
    // and sets result 1.
    Click(env, d, 40, 30);
    EXPECT_EQ(d.GetResult(), 1) << "the page's button reported to the owning dialog";
    // A page takes input only while its owner does (an owner that is sliding or under a child dialog).
    d.SetResult(0);
    // Without modality the owner takes no input, so its pages take none either and the result
    // stays 0.
    d.SetModal(false);
    Click(env, d, 40, 30);
    EXPECT_EQ(d.GetResult(), 0);
    d.SetModal(true);

    auto panel = std::dynamic_pointer_cast<CMenuPanel>(pages->GetPages()[1].page->FindControl("ID_PANEL"));
    ASSERT_TRUE(panel);
    // Ten updates move the panel's opening along, so the reset to step 0 below can be seen.
    for (int i = 0; i < 10; ++i) panel->Update();
    env.sound.Clear();
    // Switching to another page restarts the new page's panel opening and plays its sound once.
    // Choosing the page that is already current does neither.
    pages->SetPage(1);
    EXPECT_EQ(panel->GetStep(), 0u) << "the opening starts again";
    EXPECT_EQ(env.sound.Count("PlaySample int_panel_open"), 1u);
    pages->SetPage(1);
    EXPECT_EQ(env.sound.Count("PlaySample int_panel_open"), 1u) << "the current page is not replayed";

    // Only the current page takes input; the other keeps its state.
    auto check = std::dynamic_pointer_cast<CMenuCheckBox>(pages->GetPages()[1].page->FindControl("ID_CHECK"));
    // The same point now lies on page 1's check box (20..100, 20..40), so this click toggles it.
    Click(env, d, 40, 30);
    EXPECT_TRUE(check->IsChecked());
    pages->SetPage(0);
    pages->SetPage(1);
    EXPECT_TRUE(check->IsChecked());

    LogWatch log;
    // An index equal to the page count is logged and ignored, and the current page stays at 1.
    pages->SetPage(2);
    EXPECT_TRUE(log.Has("Error: invalid page index: 2! Pages total = 2"));
    EXPECT_EQ(pages->GetPage(), 1u);

    // The pages move with their control.
    pages->SetPosition(10, 10);
    EXPECT_FLOAT_EQ(check->GetX(), 30.0f);

    // Without pages: nothing drawn, no hit.
    TestDialog bare;
    // This page control has no pages. The pointer at (50, 50) lies inside its 300 x 200 rectangle
    // but still gets no hit, and Update draws nothing.
    Load(bare, R"(<Dialogs><Test><Control type="PAGECONTROL" id="ID_PAGES" width="300" height="200"/></Test></Dialogs>)");
    auto none = bare.GetControl<CMenuPageControl>("ID_PAGES");
    env.mouse.Frame(50, 50, false);
    EXPECT_FALSE(none->IsMouseOver());
    env.engine.ClearRecords();
    none->Update();
    EXPECT_TRUE(env.engine.draws.empty());
}

TEST(Dialog, AHandlerThatClearsAndProcessesItsDialogAgainEndsTheFrameSafely)
{
    // The click handler drops every control and runs a frame of the same dialog from inside the
    // outer one: the outer frame goes on over the controls it started with, and once it is over the
    // dropped controls are let go.
    class Clearing : public TestDialog {
    public:
        // The handler runs a nested frame after clearing. The outer frame must keep its own
        // references to the controls it is looping over, or the controls would be freed while the
        // loop still uses them.
        void OnClick(CBaseControl* c) override
        {
            TestDialog::OnClick(c);
            ClearControls();
            Process();
        }
    };
    GuiEnvironment env(kCatalogue);
    Clearing d;
    Load(d);
    d.ShowModalImmediately();
    // Weak pointers follow the controls' lifetime without keeping them alive.
    const std::weak_ptr<CBaseControl> ok = d.FindControl("ID_OK"), label = d.FindControl("ID_L4");
    Click(env, d, 120, 110);
    EXPECT_EQ(d.GetResult(), 1);
    EXPECT_TRUE(d.GetControls().empty());
    EXPECT_TRUE(ok.expired()) << "the frame keeps no control past its end";
    EXPECT_TRUE(label.expired());
    // A shown dialog with no controls still reports that its frame ran.
    EXPECT_TRUE(d.Process()) << "a dialog without controls still runs its frames";
}
