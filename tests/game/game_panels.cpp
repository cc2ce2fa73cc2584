// The panels around the playing field on a real game field: the top panel's buttons held back by the
// field, its resource blink and life icon, the timer panel's views and appear effect, the moves
// panel's body of segments, and the flashing text of a lost life.
#include "field/bonus_test_util.h"
#include "support/gui_test_util.h"
#include "support/still_screen.h"

#include "engine/particles/engine_pyro2.h"
#include "engine/render/engine_texture.h"
#include "game/game_panels.h"
#include "gui/gui_kinds.h"
#include "player/player_gamevalues.h"

#include <algorithm>
#include <filesystem>

using namespace fieldtest;

namespace {

namespace fs = std::filesystem;

// The three looks of the life icon; the add-life look plays three frames of two drawn frames each.
const char* const kLifeNodes = R"(<Life>
    <Normal left="10" top="4"><graphics texture="Textures\Balls.png" tex_rect="0 0 8 8" width="24" height="24"/></Normal>
    <AddLife left="10" top="4"><graphics texture="Textures\Balls.png" width="24" height="24"><animation file="Blink.xml"/></graphics></AddLife>
    <Danger left="12" top="6"><graphics texture="Textures\Balls.png" tex_rect="8 0 16 8" width="24" height="24"/></Danger>
  </Life>)";

// Written as Blink.xml into the copied folder. At speed 2 each of its three frames lasts two drawn
// frames, so one add-life pass takes six Process calls. The timer panel's danger image plays it
// too.
const char* const kBlinkAnimation = R"(<Animation speed="2">
  <Frame tex_rect="0 0 8 8"/><Frame tex_rect="8 0 16 8"/><Frame tex_rect="16 0 24 8"/>
</Animation>
)";

// The field's labels and the lost-life text.
const char* const kLabels = R"(<?xml version="1.0" encoding="utf-8"?>
<labels>
  <label alias="Res_score_01" align="CENTER" height="10" color="FFF0B429">+%d</label>
  <label alias="Res_score_02" align="CENTER" height="10" color="FF8FD16A">+%d</label>
  <label alias="Res_score_03" align="CENTER" height="10" color="FFF0A0C0">+%d</label>
  <label alias="Bonus_score" align="CENTER" height="10" color="FFFFF6E3">+%d</label>
  <label alias="LivesLeft" align="CENTER" height="40.7" color="FF80C0FF">Lives left: %d</label>
</labels>
)";

// Shared by both top dialogs. ID_MENU and ID_RELAX are the buttons whose clicks set the results 4
// and 5. ID_PICTURE is an image, so a click on it leaves the result at 0.
const char* const kTopButtons =
    R"(<Control type="BUTTON" id="ID_MENU" left="600" top="-70" width="80" height="30"/>
       <Control type="BUTTON" id="ID_RELAX" left="690" top="-70" width="80" height="30"/>
       <Control type="IMAGE" id="ID_PICTURE" left="10" top="-70" width="80" height="30"/>)";

// Used only in GameTopDialog, so the plain top panel loads two indicators and the bonus top panel
// none.
const char* const kIndicators =
    R"(<Indicator src_id="VAL_SCORE"><State id="0" pos_x="100" pos_y="-60"><Text dis_x="0" dis_y="0" label="Res_score_01"/></State></Indicator>
       <Indicator src_id="VAL_MONEY"><State id="0" pos_x="200" pos_y="-60"/><State id="1" pos_x="200" pos_y="-60"/></Indicator>)";

// The danger control of the full timer panel: an image that can play the blink animation.
// BareTimerDialog gives the same id to a progress bar instead, and then no danger view comes back.
const char* const kDangerImage =
    R"(<Control type="IMAGE" id="ID_DANGER" left="690" top="60" width="40" height="40">
         <graphics texture="Textures\Balls.png"><animation file="Blink.xml"/></graphics></Control>)";

// Body segments are 10 high and stack from the basis at top 500 in steps of 10. With n moves,
// segment i sits at y = 500 - 10 * (i + 1), so five moves put them at 490 down to 450.
const char* const kMoverParts =
    R"(<Body><graphics texture="Textures\Balls.png" tex_rect="0 0 8 8" width="40" height="10"/></Body>
       <BodyExpl sound="body_blow"><graphics texture="Textures\Balls.png" width="40" height="30"><animation file="Blow.xml"/></graphics></BodyExpl>
       <BodyExplFast><graphics texture="Textures\Balls.png" width="40" height="30"><animation file="Blow.xml"/></graphics></BodyExplFast>
       <Parameters body_step="10"/>
       <Control type="IMAGE" id="ID_IMAGE_BASIS" left="700" top="500" width="40" height="20"/>)";

// Head and moves label rise with the body: with n moves the head is at 470 - 10n and the label at
// 440 - 10n. BareMoverDialog leaves both out.
const char* const kMoverHeadAndLabel =
    R"(<Control type="IMAGE" id="ID_IMAGE_HEAD" left="702" top="470" width="36" height="30"/>
       <Control type="LABEL" id="ID_MOVES_LEFT" caption="Res_score_01" left="710" top="440" width="20" height="20"/>)";

// Two frames of two drawn frames each.
const char* const kBlowAnimation = R"(<Animation speed="2"><Frame tex_rect="0 0 8 8"/><Frame tex_rect="8 0 16 8"/></Animation>
)";

// Builds one document holding every panel layout the tests load. Node picks a child of it by name,
// so each dialog here must keep a unique element name.
std::string Layout()
{
    return std::string("<Dialogs>") +
           "<GameTopDialog>" + kTopButtons + kIndicators + "</GameTopDialog>" +
           "<GameBonusTopDialog>" + kTopButtons + "</GameBonusTopDialog>" +
           "<TimerDialog>" +
           R"(<Control type="PROGRESS_BAR" id="ID_TIMER_BAR" kind="0" left="700" top="100" width="20" height="300"/>
              <Control type="IMAGE" id="ID_DANGER_OFF" left="690" top="60" width="40" height="40"/>)" +
           kDangerImage +
           R"(<BonusResourceAppearEffect><pyro alias="Burst" pos_x="710.7" pos_y="90.2"/><sound alias="res_appear"/></BonusResourceAppearEffect>)" +
           "</TimerDialog>" +
           // A timer panel with the bar only, and one whose "bar" is a picture.
           R"(<BareTimerDialog><Control type="PROGRESS_BAR" id="ID_TIMER_BAR" kind="0" left="700" top="100" width="20" height="300"/>
              <Control type="PROGRESS_BAR" id="ID_DANGER" kind="0" left="0" top="0" width="20" height="30"/></BareTimerDialog>
              <WrongTimerDialog><Control type="IMAGE" id="ID_TIMER_BAR" left="700" top="100" width="20" height="300"/></WrongTimerDialog>)" +
           "<MoverDialog>" + kMoverParts + kMoverHeadAndLabel + "</MoverDialog>" +
           "<BareMoverDialog>" + kMoverParts + "</BareMoverDialog>" +
           "</Dialogs>";
}

// Shares one field, layout and log watch across the panel tests.
class Panels : public BonusFixture {
public:
    // The mouse is replaced before anything loads. The settings files are written before any panel
    // loads, because the panels read Blink.xml, Blow.xml, Labels_en.xml and the life nodes of
    // Common.xml from the copied folder.
    Panels()
    {
        SetFieldUser(&user);
        g_Mouse = &mouse;
        CControlKinds::Instance().UseText(guitest::kCatalogue);
        RegisterGameValues();
        Load(kTiledField);
        zftest::WriteText(_copy / "Blink.xml", kBlinkAnimation);
        zftest::WriteText(_copy / "Blow.xml", kBlowAnimation);
        OwnSettingsFile("Labels_en.xml", kLabels);
        CTextKeeper::Instance().SelectLanguage(0);
        WriteLifeNodes(kLifeNodes);
        layout = ParseXml(Layout());
        // Made after the setup, so the tests' checks look at what the panels log.
        logs = std::make_unique<zftest::LogWatch>();
        // Drains the sounds recorded so far, so that Played and Samples in a test see only that
        // test's sounds.
        Samples();
    }
    // Puts back the control catalogue and the mouse pointer saved in _old_mouse. That member's
    // initializer runs before the constructor body replaces g_Mouse, so it holds the earlier
    // mouse.
    ~Panels() override
    {
        CControlKinds::Instance().Reset();
        g_Mouse = _old_mouse;
    }

    // Replaces the copied folder's link to a settings file of the field's fixture with a file of
    // the test's own.
    void OwnSettingsFile(const std::string& name, const std::string& text)
    {
        // The old entry is removed first, so the write creates a new file instead of going through
        // a link into the fixture's own copy.
        const fs::path target = fs::path(_copy.path()) / "Settings" / name;
        fs::remove(target);
        zftest::WriteText(target, text);
    }
    // The field fixture's common file with the life nodes added.
    void WriteLifeNodes(const std::string& nodes)
    {
        // A linked Bases folder is turned into a real folder of links to each file except
        // Common.xml. Only Common.xml then becomes a file of the test's own.
        const fs::path bases = fs::path(_copy.path()) / "Settings" / "Bases";
        const fs::path source = fs::path(kFixtureDir) / "Settings" / "Bases";
        if (fs::is_symlink(bases)) {
            fs::remove(bases);
            fs::create_directory(bases);
            for (const auto& entry : fs::directory_iterator(source))
                if (entry.path().filename() != "Common.xml") fs::create_symlink(entry.path(), bases / entry.path().filename());
        }
        // Always read from the fixture's source and never from the copy, so repeated calls do not
        // pile up nodes. Each call writes the fixture's file plus exactly the given nodes.
        std::string text = zftest::ReadTextFile((source / "Common.xml").string());
        // The nodes go just before the closing tag. If the source had no "</Common>", find would
        // return npos and insert would throw std::out_of_range.
        text.insert(text.find("</Common>"), nodes);
        fs::remove(bases / "Common.xml");
        zftest::WriteText(bases / "Common.xml", text);
    }
    // XPath lookup under the document's root; a name that is not in Layout gives whatever an empty
    // selection gives.
    CXMLNode Node(const std::string& name) const { return layout.SelectSingleNode("//Dialogs/" + name); }
    // Samples drains the recorded sounds, so this reports only sounds since the last drain. A
    // second call for the same sound is false unless it played again.
    bool Played(const std::string& sample)
    {
        const auto played = Samples();
        return std::find(played.begin(), played.end(), "PlaySample " + sample) != played.end();
    }
    // Frames of a shown dialog, each ending with the frame's sounds.
    static void Frames(CBaseDialog& dialog, int n)
    {
        for (int i = 0; i < n; ++i) {
            dialog.Process();
            g_SoundQueue.Update();
        }
    }

    // Holds the drawing calls the panels make.
    RecordingEngine engine;
    guitest::FakeMouse mouse;
    CXMLFile layout;
    std::unique_ptr<zftest::LogWatch> logs;

private:
    // Captured at construction, before the constructor body points g_Mouse at the fake mouse.
    IMouse* _old_mouse = g_Mouse;
};

TEST_F(Panels, EachPanelSlidesItsOwnWayWithThePanelSounds)
{
    CGameTopPanel top;
    CGameBonusTopPanel bonus_top;
    CTimerPanel timer;
    CMoverPanel mover;
    // Where each panel rests after sliding in, and its speed in pixels per frame.
    struct Case {
        const char* name;
        CSlideableBaseDialog* panel;
        const char* node;
        float rest_x, rest_y, speed;
    };
    const Case cases[] = {
        {"top", &top, "GameTopDialog", 0.0f, 80.0f, 2.0f},
        {"bonus top", &bonus_top, "GameBonusTopDialog", 0.0f, 80.0f, 2.0f},
        {"timer", &timer, "TimerDialog", -200.0f, 0.0f, 4.0f},
        {"mover", &mover, "MoverDialog", -500.0f, 0.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The motion values come from the panel's own type, not from the layout, since every case
        // loads controls with no motion attributes.
        ASSERT_TRUE(c.panel->Load(Node(c.node)));
        const auto& motion = c.panel->GetMotion();
        EXPECT_EQ(motion.away_x, 0.0f);
        EXPECT_EQ(motion.away_y, 0.0f);
        EXPECT_EQ(motion.rest_x, c.rest_x);
        EXPECT_EQ(motion.rest_y, c.rest_y);
        EXPECT_EQ(motion.speed, c.speed);
        c.panel->Show();
        // The first frame after Show is the one that plays the slide-in sound.
        c.panel->Process();
        EXPECT_TRUE(Played("panel_up"));
        // The slide covers both offsets. For example, the mover goes 500 pixels at 6 a frame:
        // int(83.3) + 1 = 84 frames, one more than the whole steps.
        const float distance = std::abs(c.rest_x) + std::abs(c.rest_y);
        Frames(*c.panel, int(distance / c.speed) + 1);
        EXPECT_TRUE(c.panel->IsShown()) << "the slide ends";
        c.panel->Hide();
        c.panel->Process();
        EXPECT_TRUE(Played("panel_down"));
    }
    // The indicators are loaded only from GameTopDialog, as the bonus top dialog holds none.
    EXPECT_EQ(top.GetIndicators().GetCount(), 2u);
    EXPECT_EQ(bonus_top.GetIndicators().GetCount(), 0u);
}

TEST_F(Panels, IndicatorsLoadOnlyIntoAnEmptyList)
{
    CGameTopPanel top;
    top.Load(Node("GameTopDialog"));
    ASSERT_EQ(top.GetIndicators().GetCount(), 2u);
    // The verify both throws and logs. The thrown text is lower case and the logged line starts
    // with "Verify".
    try {
        top.Load(Node("GameTopDialog"));
        FAIL() << "a second load of the indicators goes through";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "verify {_indicators.empty()} failed");
    }
    EXPECT_TRUE(logs->Has("Verify {_indicators.empty()} failed"));
    // The failed second load adds nothing to the list.
    EXPECT_EQ(top.GetIndicators().GetCount(), 2u);
}

TEST_F(Panels, TheResourceBlinkTogglesThreeTimesAndStaysOn)
{
    CGameTopPanel top;
    top.Load(Node("GameTopDialog"));
    top.ShowModalImmediately();
    // Asks for money and food but not staff.
    top.StartBlink(true, false, true);
    // Frame -> the money, staff and food states after it.
    struct Row {
        int frame;
        int money, staff, food;
    };
    // The requested types toggle every 20 frames: on at 20, off at 40, on at 60. After the third
    // toggle they stay on, as the frame-200 row shows. Staff, not requested, never changes.
    const Row trace[] = {{1, 0, 0, 0},  {19, 0, 0, 0}, {20, 1, 0, 1}, {39, 1, 0, 1}, {40, 0, 0, 0},
                         {59, 0, 0, 0}, {60, 1, 0, 1}, {80, 1, 0, 1}, {200, 1, 0, 1}};
    // Counts the frames run so far, so each row runs only the difference up to its frame.
    int frame = 0;
    for (const Row& row : trace) {
        Frames(top, row.frame - frame);
        frame = row.frame;
        SCOPED_TRACE(frame);
        EXPECT_EQ(top.GetBlinkState(1), row.money);
        EXPECT_EQ(top.GetBlinkState(2), row.staff);
        EXPECT_EQ(top.GetBlinkState(3), row.food);
    }
    // Types outside 1 to 3 always report 0.
    for (int type : {0, 4, 10, -1}) EXPECT_EQ(top.GetBlinkState(type), 0) << type;

    // After the stop, 60 more frames, enough for three toggles, leave every type at 0.
    top.StopBlink();
    Frames(top, 60);
    for (int type : {1, 2, 3}) EXPECT_EQ(top.GetBlinkState(type), 0) << type;

    // A new blink starts over from state 0.
    top.StartBlink(false, true, false);
    // The first toggle of a fresh blink comes on its 20th frame, the same as the first blink's.
    Frames(top, 20);
    EXPECT_EQ(top.GetBlinkState(2), 1);
    EXPECT_EQ(top.GetBlinkState(1), 0);
}

// The blink counts its frames: on a screen at rest it keeps the full frame rate while it runs.
TEST_F(Panels, TheResourceBlinkTakesItsTimeOnAScreenAtRest)
{
    // A clock the test controls, starting at 1000.
    zftest::FakeClock clock {1000};
    CGameTopPanel top;
    top.Load(Node("GameTopDialog"));
    top.ShowModalImmediately();
    int toggles = 0, state = 0;
    // Start, step and done: the start restarts the blink and the counters. Each step runs one
    // frame and counts changes of the money state. The work is done at the third change.
    const zftest::StillScreenWork work {[&] {
                                            top.StartBlink(true, false, false);
                                            toggles = state = 0;
                                        },
                                        [&] {
                                            Frames(top, 1);
                                            if (top.GetBlinkState(1) != state) ++toggles;
                                            state = top.GetBlinkState(1);
                                        },
                                        [&] { return toggles == 3; }};
    const uint32_t took = zftest::TimeOnAStillScreen(clock, engine, work);
    // Three toggles 20 frames apart, the first on the 20th frame.
    ASSERT_NE(took, 0u);
    // The third toggle lands on the 60th frame. Two frame periods of slack cover where the clock's
    // measure starts and stops around those frames.
    EXPECT_NEAR(double(took), 59.0 * g_FramePeriod, 2.0 * g_FramePeriod);
}

TEST_F(Panels, TheLifeIconShowsDangerOnlyWhilePlaying)
{
    CGameTopPanel top;
    CGameBonusTopPanel bonus_top;
    top.Load(Node("GameTopDialog"));
    bonus_top.Load(Node("GameBonusTopDialog"));
    EXPECT_EQ(top.GetLifeIcon().GetLook(), CLifeIcon::liNormal);
    // The danger sprite takes left 12 and top 6 from its own node, not the 10 and 4 of the normal
    // look.
    EXPECT_FLOAT_EQ(top.GetLifeIcon().GetSprite(CLifeIcon::liDanger)->GetX(), 12.0f);
    EXPECT_FLOAT_EQ(top.GetLifeIcon().GetSprite(CLifeIcon::liDanger)->GetY(), 6.0f);
    struct Case {
        int scene_state;
        bool on;
        bool danger;
    };
    // Danger shows only when it is asked for while the scene state is kPlaying. Every other state,
    // the raw 4 included, turns a request into a clear.
    const Case cases[] = {{IFieldScene::kPlaying, true, true},     {IFieldScene::kCrossState, true, false},
                          {4, true, false},                        {IFieldScene::kHintShown, true, false},
                          {IFieldScene::kPlaying, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene_state);
        // On first, so that a refused request is seen to clear it.
        scene.state = IFieldScene::kPlaying;
        top.SetDanger(true);
        bonus_top.SetDanger(true);
        scene.state = c.scene_state;
        top.SetDanger(c.on);
        bonus_top.SetDanger(c.on);
        // Both top panels follow the same rule.
        EXPECT_EQ(top.GetLifeIcon().IsDanger(), c.danger);
        EXPECT_EQ(bonus_top.GetLifeIcon().IsDanger(), c.danger);
        EXPECT_EQ(top.GetLifeIcon().GetLook(), c.danger ? CLifeIcon::liDanger : CLifeIcon::liNormal);
    }
}

TEST_F(Panels, AnAddedLifePlaysOnePassOverAnyOtherLook)
{
    CGameTopPanel top;
    top.Load(Node("GameTopDialog"));
    top.ShowModalImmediately();
    // The danger look is set first, to show that the add-life pass takes over from it and hands it
    // back.
    top.SetDanger(true);
    top.PlayAddLife();
    EXPECT_TRUE(top.GetLifeIcon().IsAddingLife());
    EXPECT_EQ(top.GetLifeIcon().GetLook(), CLifeIcon::liAddLife);
    int frames = 0;
    // The limit of 100 ends the loop even if the pass never finishes.
    while (top.GetLifeIcon().IsAddingLife() && frames < 100) {
        top.Process();
        ++frames;
    }
    // One Process per drawn frame: three animation frames times speed 2 gives 6.
    EXPECT_EQ(frames, top.GetLifeIcon().GetSprite(CLifeIcon::liAddLife)->GetAnimation().GetTotalDelay());
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(top.GetLifeIcon().GetLook(), CLifeIcon::liDanger) << "the danger look comes back";

    // Again from the start.
    top.PlayAddLife();
    top.Process();
    EXPECT_TRUE(top.GetLifeIcon().IsAddingLife());
}

TEST_F(Panels, ATopPanelWithoutALifeNodeDoesNotLoad)
{
    struct Case {
        const char* missing;
        const char* check;
    };
    const Case cases[] = {{"Normal", "normal_node.IsValid()"},
                          {"AddLife", "add_life_node.IsValid()"},
                          {"Danger", "danger_node.IsValid()"}};
    // Each case leaves out one of the three looks, and the load must fail verifying that node.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        std::string nodes = kLifeNodes;
        // The space after the name matches only the opening tag, not the closing "</Normal>".
        const size_t from = nodes.find(std::string("<") + c.missing + " ");
        // Ends just past the closing tag: "</" and ">" add 3 to the name's length. For example,
        // "</Danger>" is 6 + 3 = 9 characters.
        const size_t to = nodes.find(std::string("</") + c.missing + ">") + std::string(c.missing).size() + 3;
        nodes.erase(from, to - from);
        // Rewritten from the fixture's file each time, so exactly one node is missing per case.
        WriteLifeNodes(nodes);
        // A fresh panel each case, so no looks from an earlier load are left over.
        CGameBonusTopPanel panel;
        try {
            panel.Load(Node("GameBonusTopDialog"));
            FAIL() << "loaded without the node";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("verify {") + c.check + "} failed");
        }
        EXPECT_TRUE(logs->Has(std::string("Verify {") + c.check + "} failed"));
    }
}

TEST_F(Panels, TheTopPanelsButtonsWaitForTheField)
{
    CGameTopPanel top;
    CGameBonusTopPanel bonus_top;
    top.Load(Node("GameTopDialog"));
    bonus_top.Load(Node("GameBonusTopDialog"));
    top.SetField(&field);
    // Which part of the field is busy when the buttons are clicked.
    enum Busy { bIdle, bDragging, bArmed, bApplying, bResolving };
    struct Case {
        const char* name;
        bool shown;
        Busy busy;
        const char* control;
        int result, bonus_result;
    };
    // Only the plain top panel gets the field, so it alone ignores clicks while a chain is drawn,
    // a bonus is applied or a chain resolves. An armed bonus does not hold it back. The bonus top
    // panel is held back only when hidden.
    const Case cases[] = {
        {"menu", true, bIdle, "ID_MENU", 4, 4},
        {"relax", true, bIdle, "ID_RELAX", 5, 5},
        {"another control", true, bIdle, "ID_PICTURE", 0, 0},
        {"hidden", false, bIdle, "ID_MENU", 0, 0},
        {"chain being drawn", true, bDragging, "ID_MENU", 0, 4},
        {"bonus armed", true, bArmed, "ID_MENU", 4, 4},
        {"bonus applying", true, bApplying, "ID_RELAX", 0, 5},
        {"chain resolving", true, bResolving, "ID_RELAX", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh field each case, so one case's busy state cannot carry into the next.
        Load(kTiledField);
        // Set again after the reload, before the bonuses below are activated.
        user.grades[11] = 2;
        user.grades[16] = 1;
        for (CBaseDialog* panel : {static_cast<CBaseDialog*>(&top), static_cast<CBaseDialog*>(&bonus_top)}) {
            // Hiding first gives each case the same start. The result is cleared to 0 so that an
            // ignored click shows as 0.
            panel->HideImmediately();
            if (c.shown) panel->ShowModalImmediately();
            panel->SetResult(0);
        }
        switch (c.busy) {
        case bIdle: break;
        // A pressed mouse over the field starts drawing a chain; it is released after the clicks.
        case bDragging: Frame(MouseAt(0, 0, true)); break;
        case bArmed: ASSERT_TRUE(field.ActivateBonus(bkDynamite)); break;
        case bApplying: ASSERT_TRUE(field.ActivateBonus(bkMagicWand)); break;
        // A three-cell chain is drawn and let go, leaving the field waiting to refill.
        case bResolving: Drag({{4, 0}, {3, 0}, {3, 1}}); break;
        }
        // Exactly the intended busy flag is set and no other.
        ASSERT_EQ(field.IsRefillPending(), c.busy == bResolving);
        ASSERT_EQ(field.IsSelectingChain(), c.busy == bDragging);
        ASSERT_EQ(field.IsBonusArmed(), c.busy == bArmed);
        ASSERT_EQ(field.IsBonusRunning(), c.busy == bApplying);
        top.OnClick(top.GetControl(c.control).get());
        bonus_top.OnClick(bonus_top.GetControl(c.control).get());
        EXPECT_EQ(top.GetResult(), c.result);
        EXPECT_EQ(bonus_top.GetResult(), c.bonus_result);
        if (c.busy == bDragging) Frame(MouseAt(0, 0, false));
        // Disarming keeps the armed bonus out of the following cases.
        if (c.busy == bArmed) field.CancelBonus();
    }
    // The city borrows the panel without the field.
    top.SetField(nullptr);
    top.SetResult(0);
    // Without a field there is nothing to wait for, so relax sets 5.
    top.OnClick(top.GetControl("ID_RELAX").get());
    EXPECT_EQ(top.GetResult(), 5);
}

TEST_F(Panels, TheTimerPanelGivesTheTimerViewsOfItsControls)
{
    CTimerPanel timer;
    timer.Load(Node("TimerDialog"));
    ITimeBarView* bar = timer.GetTimeBar();
    ASSERT_NE(bar, nullptr);
    // The control behind the view, read directly to see what the view passes on.
    auto control = timer.GetControl<CMenuProgressBar>("ID_TIMER_BAR");
    bar->SetMinPos(10);
    bar->SetMaxPos(50);
    struct Case {
        int pos, shown;
    };
    // Positions are clamped to the range before reaching the control: 70 shows as 50 and -5 as 10.
    for (const Case& c : {Case{30, 30}, Case{70, 50}, Case{-5, 10}, Case{50, 50}, Case{10, 10}}) {
        bar->SetPos(c.pos);
        EXPECT_EQ(control->GetTarget(), c.shown) << c.pos;
    }
    EXPECT_EQ(control->GetMinPos(), 10);
    EXPECT_EQ(control->GetMaxPos(), 50);

    IWarningView* off = timer.GetDangerOff();
    IWarningImage* danger = timer.GetDanger();
    ASSERT_NE(off, nullptr);
    ASSERT_NE(danger, nullptr);
    off->SetVisible(false);
    danger->SetVisible(true);
    // Hiding through the view hides the control with that id.
    EXPECT_FALSE(timer.GetControl("ID_DANGER_OFF")->IsVisible());
    EXPECT_FALSE(off->IsVisible());
    EXPECT_TRUE(danger->IsVisible());
    danger->StartAnimation();
    EXPECT_TRUE(danger->IsAnimationPlaying());
    // Showing the panel resets and stops the danger blink.
    timer.Show();
    EXPECT_FALSE(danger->IsAnimationPlaying());

    // The level's timer takes the views and shows its range on the bar.
    CGameTimer clock;
    // Binding makes the timer set its own range on the bar, replacing the 10 to 50 set above.
    clock.BindControls(timer.GetTimeBar(), timer.GetDangerOff(), timer.GetDanger());
    EXPECT_EQ(control->GetMinPos(), int(clock.GetMinPos()));
    EXPECT_EQ(control->GetMaxPos(), int(clock.GetMaxPos()));

    // Without the danger controls (or with a danger control that is no image) there are no views.
    CTimerPanel bare;
    // This layout has no ID_DANGER_OFF, and its ID_DANGER is a progress bar, so both danger views
    // are null while the bar is found.
    bare.Load(Node("BareTimerDialog"));
    EXPECT_NE(bare.GetTimeBar(), nullptr);
    EXPECT_EQ(bare.GetDangerOff(), nullptr);
    EXPECT_EQ(bare.GetDanger(), nullptr);
    bare.Show();   // no danger image to stop

    // The bar is required, and must be a progress bar.
    CTimerPanel wrong;
    // A bar of the wrong control type, and in the next case no bar at all, both throw on asking
    // and log their own message.
    wrong.Load(Node("WrongTimerDialog"));
    EXPECT_THROW(wrong.GetTimeBar(), std::runtime_error);
    EXPECT_TRUE(logs->Has("Error: control 'ID_TIMER_BAR' has different type!"));
    CTimerPanel none;
    none.Load(Node("MoverDialog"));
    EXPECT_THROW(none.GetTimeBar(), std::runtime_error);
    EXPECT_TRUE(logs->Has("Error: control 'ID_TIMER_BAR' not found in dialog!"));
}

TEST_F(Panels, TheBonusResourceEffectStartsAtItsPlaceWithItsSound)
{
    // A fixed frame time, so the effect's run in frames does not depend on the real clock.
    engine.frame_time = 0.016f;
    {
        // Only the pyro library's loading runs inside that folder; the old directory comes back at
        // the end of the block.
        zftest::ScopedChdir library(std::string(ZF_TEST_DATA_DIR) + "/pyro");
        ASSERT_TRUE(InitPyro("Test.pyro"));
    }
    CTimerPanel timer;
    timer.Load(Node("TimerDialog"));
    // The emitter name is read at load, but no effect exists before one is played.
    EXPECT_EQ(timer.GetAppearEmitter(), "Burst");
    EXPECT_EQ(timer.GetAppearEffect(), nullptr);
    timer.ShowModalImmediately();
    timer.PlayBonusResourceAppearEffect();
    CPyro2* first = timer.GetAppearEffect();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetEmitterCount(), 1u);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(first->GetEmitterPosition(0, x, y));
    // The layout gives 710.7 and 90.2; the emitter is placed at the whole-pixel values 710 and 90.
    EXPECT_EQ(x, 710.0f) << "whole pixels";
    EXPECT_EQ(y, 90.0f);
    EXPECT_TRUE(Played("res_appear"));
    // Playing again replaces the running effect rather than adding a second emitter.
    timer.PlayBonusResourceAppearEffect();
    EXPECT_EQ(timer.GetAppearEffect()->GetEmitterCount(), 1u) << "a new effect replaces the old one";

    // The effect draws until its emitter has ended.
    int frames = 0;
    // The limit of 500 ends the loop if the emitter never finishes.
    while (timer.GetAppearEffect()->HasEmitters() && frames < 500) {
        timer.Process();
        ++frames;
    }
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 500);

    // Without an effect in the layout: nothing starts and nothing sounds.
    Samples();
    CTimerPanel bare;
    bare.Load(Node("BareTimerDialog"));
    bare.PlayBonusResourceAppearEffect();
    EXPECT_EQ(bare.GetAppearEffect(), nullptr);
    EXPECT_TRUE(Samples().empty());
    // Releases the library loaded for this test.
    ShutdownPyro();
}

// A mover panel loaded and shown, with its load sounds drained.
class MoverPanel : public Panels {
public:
    MoverPanel()
    {
        mover.Load(Node("MoverDialog"));
        mover.ShowModalImmediately();
        Samples();
    }
    float BodyY(size_t i) const { return mover.GetBody()[i]->GetY(); }
    // Only y is checked; GetHeadPos fills both coordinates.
    float HeadY() const
    {
        float x = 0.0f, y = 0.0f;
        mover.GetHeadPos(x, y);
        return y;
    }
    float LabelY() const { return mover.GetControl("ID_MOVES_LEFT")->GetY(); }
    int LabelShows() const
    {
        // The number the label shows is its label's first parameter.
        return mover.GetControl<CMenuLabel>("ID_MOVES_LEFT")->GetLabel().GetParam1().AsInt();
    }

    CMoverPanel mover;
};

TEST_F(MoverPanel, TheBodyStandsOnTheBasisWithTheHeadAndLabelOnTop)
{
    struct Case {
        int moves;
        size_t segments;
        float middle_x, middle_y;
    };
    // The middle is the segment at index size / 2: with five segments index 2 at y 470, with one
    // index 0 at 490. With no segments it is 0, 0. Negative moves count as none.
    const Case cases[] = {{5, 5, 700.0f, 470.0f}, {1, 1, 700.0f, 490.0f}, {0, 0, 0.0f, 0.0f}, {-3, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        mover.SetMoves(c.moves);
        ASSERT_EQ(mover.GetBody().size(), c.segments);
        for (size_t i = 0; i < c.segments; ++i) {
            EXPECT_FLOAT_EQ(mover.GetBody()[i]->GetX(), 700.0f);
            EXPECT_FLOAT_EQ(BodyY(i), 500.0f - 10.0f * float(i + 1)) << i;
        }
        float x = -1.0f, y = -1.0f;
        mover.GetBodyMiddlePos(x, y);
        EXPECT_FLOAT_EQ(x, c.middle_x);
        EXPECT_FLOAT_EQ(y, c.middle_y);
        // Head and label are placed from the clamped count, so -3 puts them where 0 does.
        const int n = std::max(c.moves, 0);
        EXPECT_EQ(mover.GetMovesLeft(), n);
        EXPECT_EQ(LabelShows(), n);
        EXPECT_FLOAT_EQ(HeadY(), 470.0f - 10.0f * float(n));
        EXPECT_FLOAT_EQ(LabelY(), 440.0f - 10.0f * float(n));
        float hx = 0.0f, hy = 0.0f;
        mover.GetHeadPos(hx, hy);
        EXPECT_FLOAT_EQ(hx, 702.0f);
    }
    // The field's name for it.
    IMoverPanel& panel = mover;
    // Through the field's interface the body is cut to three at once, with no animation left
    // running.
    panel.ExplodeBody(3);
    EXPECT_EQ(mover.GetBody().size(), 3u);
    EXPECT_FALSE(panel.IsAnimating());

    // No moves: a spent move does nothing.
    mover.SetMoves(0);
    // With no moves left, nothing explodes and no sound plays.
    mover.SpendMove();
    EXPECT_FALSE(mover.IsAnimating());
    EXPECT_EQ(mover.GetMovesLeft(), 0);
    EXPECT_TRUE(Samples().empty());
}

TEST_F(MoverPanel, MovesSpentDuringAnExplosionWaitTheirTurn)
{
    mover.SetMoves(5);
    // Spent at once: the count falls by three, but only one explosion starts, the bottom segment
    // leaves the body and two explosions wait in the queue.
    for (int i = 0; i < 3; ++i) mover.SpendMove();
    EXPECT_EQ(mover.GetMovesLeft(), 2) << "the count falls at once";
    EXPECT_EQ(LabelShows(), 2);
    EXPECT_EQ(mover.GetQueuedExplosions(), 2);
    EXPECT_EQ(mover.GetBody().size(), 4u);
    EXPECT_EQ(mover.GetExplosion(), mover.GetNormalExplosion());
    EXPECT_TRUE(mover.GetExplosion()->IsVisible());
    EXPECT_FLOAT_EQ(mover.GetFallSpeed(), 1.0f);
    // Only the running explosion has sounded so far.
    EXPECT_EQ(Samples(), std::vector<std::string>{"PlaySample body_blow"});

    // Frame -> segments left and how far the rest has fallen within the running explosion.
    std::vector<size_t> segments;
    int frames = 0;
    while (mover.IsAnimating() && frames < 200) {
        Frames(mover, 1);
        ++frames;
        segments.push_back(mover.GetBody().size());
        // After five frames the body that was above the exploded segment, which started at 480,
        // has fallen five pixels. The head and label fall with it from 420 and 390.
        if (frames == 5) {
            EXPECT_FLOAT_EQ(BodyY(0), 480.0f + 5.0f) << "the rest falls a pixel a frame";
            EXPECT_FLOAT_EQ(HeadY(), 420.0f + 5.0f);
            EXPECT_FLOAT_EQ(LabelY(), 390.0f + 5.0f);
        }
    }
    ASSERT_EQ(frames, 30) << "three explosions of ten frames, one after another";
    // Ten frames per explosion, as the rest falls one 10-pixel step a pixel a frame. Frames 1 to
    // 10 show 4 segments, 11 to 20 show 3 and 21 to 30 show 2.
    for (int f = 0; f < frames; ++f) EXPECT_EQ(segments[f], size_t(4 - f / 10)) << f + 1;
    EXPECT_EQ(mover.GetBody().size(), 2u);
    EXPECT_FLOAT_EQ(BodyY(0), 490.0f);
    EXPECT_FLOAT_EQ(BodyY(1), 480.0f);
    EXPECT_FLOAT_EQ(HeadY(), 470.0f - 20.0f);
    EXPECT_FLOAT_EQ(LabelY(), 440.0f - 20.0f);
    EXPECT_FALSE(mover.GetExplosion()->IsVisible());
    // The two queued explosions sound as each starts.
    EXPECT_EQ(Samples().size(), 2u) << "each explosion sounds";

    // Fast explosions fall three pixels a frame with the fast look.
    mover.SetFast(true);
    mover.SpendMove();
    EXPECT_EQ(mover.GetExplosion(), mover.GetFastExplosion());
    EXPECT_FLOAT_EQ(mover.GetFallSpeed(), 3.0f);
    mover.Process();
    EXPECT_FLOAT_EQ(BodyY(0), 480.0f + 3.0f);
    frames = 1;
    while (mover.IsAnimating() && frames < 200) {
        mover.Process();
        ++frames;
    }
    EXPECT_LT(frames, 10);

    // A new count stops everything.
    mover.SpendMove();
    mover.SpendMove();
    // A new count drops the queue, the fast setting and the running explosion, and hides both
    // explosion looks.
    mover.SetMoves(4);
    EXPECT_FALSE(mover.IsAnimating());
    EXPECT_FALSE(mover.IsFast());
    EXPECT_EQ(mover.GetExplosion(), nullptr);
    EXPECT_FALSE(mover.GetNormalExplosion()->IsVisible());
    EXPECT_FALSE(mover.GetFastExplosion()->IsVisible());
}

TEST_F(MoverPanel, WithoutTheLabelTheMovesStillRunOut)
{
    CMoverPanel bare;
    bare.Load(Node("BareMoverDialog"));
    bare.ShowModalImmediately();
    bare.SetMoves(2);
    float x = -1.0f, y = -1.0f;
    // With no head control the head position stays at 0, 0.
    bare.GetHeadPos(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Four spends on two moves, each given 40 frames, long enough for one explosion.
    for (int i = 0; i < 4; ++i) {
        bare.SpendMove();
        Frames(bare, 40);
    }
    EXPECT_EQ(bare.GetMovesLeft(), 0);
    EXPECT_TRUE(bare.GetBody().empty());
    EXPECT_FALSE(bare.IsAnimating());
    EXPECT_EQ(Samples().size(), 2u) << "one explosion per move, none past the last";
}

TEST_F(Panels, TheLostLifeTextGrowsHoldsAndFades)
{
    CFlashingMessage message;
    // The default hold of 80 frames plus 26 fading entries gives 106.
    EXPECT_EQ(message.GetHold(), 80);
    EXPECT_EQ(message.GetAlphas().size(), 106u);
    EXPECT_FALSE(message.Update()) << "not started";

    // A hold of 100 gives 100 entries of 255, then 255 down to 5 in steps of 10: 26 more entries,
    // 126 in all.
    message.SetHold(100);
    const std::vector<int>& alphas = message.GetAlphas();
    ASSERT_EQ(alphas.size(), 126u);
    EXPECT_EQ(std::count(alphas.begin(), alphas.begin() + 100, 255), 100);
    EXPECT_EQ(alphas[100], 255);
    EXPECT_EQ(alphas[101], 245);
    EXPECT_EQ(alphas.back(), 5);

    message.SetMessage("LivesLeft");
    message.SetParam(2);
    // Taken from the label's height of 40.7, cut to 40. The position is 400, 300.
    EXPECT_EQ(message.GetTargetHeight(), 40);
    EXPECT_FLOAT_EQ(message.GetX(), 400.0f);
    EXPECT_FLOAT_EQ(message.GetY(), 300.0f);
    message.Start();
    EXPECT_TRUE(message.IsActive());
    // The text starts one pixel high and grows to the target height.
    EXPECT_FLOAT_EQ(message.GetHeight(), 1.0f);
    EXPECT_EQ(message.GetColor(), 0xFF80C0FFu);

    int drawn = 0, grown_at = 0;
    std::vector<uint32_t> seen_alphas;
    // The limit of 1000 ends the loop if the message never stops.
    while (message.IsActive() && drawn < 1000) {
        const bool active = message.Update();
        ++drawn;
        if (!grown_at && message.GetHeight() >= 40.0f) grown_at = drawn;
        EXPECT_LE(message.GetHeight(), 40.0f);
        if (active) seen_alphas.push_back(message.GetAlpha());
        // Only the alpha changes; the label's colour stays.
        EXPECT_EQ(message.GetColor() & 0xFFFFFFu, 0x80C0FFu);
    }
    EXPECT_EQ(drawn, 126) << "the text lives a frame per entry";
    // The height reaches 40 on the 13th update and never goes past it.
    EXPECT_EQ(grown_at, 13);
    EXPECT_FLOAT_EQ(message.GetHeight(), 40.0f);
    // The 126th update returns false, so 125 alphas are seen. The one seen after update k is entry
    // k, which is why seen index 99 is entry 100.
    ASSERT_EQ(seen_alphas.size(), 125u);
    EXPECT_EQ(seen_alphas[99], 255u);
    EXPECT_EQ(seen_alphas[100], 245u);
    EXPECT_EQ(seen_alphas[101], 235u);
    EXPECT_EQ(seen_alphas.back(), 5u);
    EXPECT_FALSE(message.Update());

    // It can run again.
    message.Start();
    EXPECT_TRUE(message.Update());
}

// The shipped game folder: the four panels load from the game's dialog file and common file with
// the game's catalogue, texts and game values, without a logged error, and run a level's frames.
TEST(ShippedPanels, LoadAndRunFromTheGameFolder)
{
    zftest::ScopedChdir dir(ZF_GAME_DATA_DIR);
    // The other tests' folder lacks some of the catalogue's textures: forget what they cached.
    CTextureCacher::Instance().Clear();
    RecordingEngine engine;
    CRecordingSoundKeeper sounds;
    // The recording keeper replaces the global one for the test and is put back at the end.
    ISoundKeeper* previous_keeper = g_SoundKeeper;
    g_SoundKeeper = &sounds;
    CTextKeeper::Instance().SelectLanguage(0);
    // The catalogue is reset so that the game folder's own catalogue is used.
    CControlKinds::Instance().Reset();
    RegisterGameValues();
    const CXMLFile file("Settings\\DialogsGame.xml");
    // Made after the setup, so the checks below look at what loading and running the panels log.
    zftest::LogWatch log;

    CGameTopPanel top;
    CGameBonusTopPanel bonus_top;
    CTimerPanel timer;
    CMoverPanel mover;
    ASSERT_TRUE(top.Load(file.SelectSingleNode("//Dialogs/GameTopDialog")));
    ASSERT_TRUE(bonus_top.Load(file.SelectSingleNode("//Dialogs/GameBonusTopDialog")));
    ASSERT_TRUE(timer.Load(file.SelectSingleNode("//Dialogs/TimerDialog")));
    ASSERT_TRUE(mover.Load(file.SelectSingleNode("//Dialogs/MoverDialog")));
    EXPECT_GT(top.GetIndicators().GetCount(), 0u);
    EXPECT_NE(timer.GetTimeBar(), nullptr);
    EXPECT_NE(timer.GetDangerOff(), nullptr);
    EXPECT_NE(timer.GetDanger(), nullptr);
    EXPECT_FALSE(timer.GetAppearEmitter().empty());
    for (CLifeIcon* life : {&top.GetLifeIcon(), &bonus_top.GetLifeIcon()})
        for (auto look : {CLifeIcon::liNormal, CLifeIcon::liAddLife, CLifeIcon::liDanger}) EXPECT_NE(life->GetSprite(look), nullptr);

    // The same list order is used for showing and for each frame's processing.
    for (CSlideableBaseDialog* panel : std::initializer_list<CSlideableBaseDialog*>{&top, &bonus_top, &timer, &mover})
        panel->Show();
    mover.SetMoves(30);
    top.PlayAddLife();
    // 300 frames cover each panel's slide-in, the add-life pass and the explosion.
    for (int frame = 0; frame < 300; ++frame) {
        // One move spent on frame 200 leaves 29 of the 30 segments once it has exploded.
        if (frame == 200) mover.SpendMove();
        for (CSlideableBaseDialog* panel : std::initializer_list<CSlideableBaseDialog*>{&top, &bonus_top, &timer, &mover})
            panel->Process();
        g_SoundQueue.Update();
    }
    EXPECT_TRUE(top.IsShown() && bonus_top.IsShown() && timer.IsShown() && mover.IsShown());
    EXPECT_FALSE(top.GetLifeIcon().IsAddingLife()) << "the add-life animation ends";
    EXPECT_FALSE(mover.IsAnimating()) << "the explosion ends";
    EXPECT_EQ(mover.GetBody().size(), 29u);
    EXPECT_FALSE(log.Has("Error")) << log.Text();
    EXPECT_FALSE(log.Has("Verify")) << log.Text();
    g_SoundKeeper = previous_keeper;
}

} // namespace
