// The notice of a failed save on the shipped game folder: it says what to do as standard error does;
// over every screen it can be shown on (the screen's dialogs and those that open on it, as the shipped
// layouts lay them out), grown to its full height, it has one shape and hides no text, no control and
// no picture (the logo among them); it takes its place once the screen has settled, and a new one
// when the screen changes under it.
#include "support/recording_engine.h"
#include "support/test_support.h"

#include "engine/base/engine_failure.h"
#include "engine/base/engine_xml.h"
#include "engine/render/engine_texture.h"
#include "engine/text/engine_langtext.h"
#include "game/game_notice.h"
#include "gui/gui_dialog.h"
#include "gui/gui_kinds.h"
#include "gui/gui_onscreen.h"
#include "settings/main_userfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Spot {
    std::string what;   // dialog / id or caption
    FRect rect;
    bool indicator = false;   // an indicator's text or icon (a control notes itself)
};

// The words of a text, whatever lines it is laid out in.
std::string Words(std::string text)
{
    std::replace(text.begin(), text.end(), '|', ' ');
    return text;
}

bool Overlap(const FRect& a, const FRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

FRect TextBox(float x, float y, const std::string& alias)
{
    CStaticLabel text;
    text.SetLabel(alias);
    text.SetPosition(x, y);
    text.Rebuild();
    FRect box = text.GetBoundingBox();
    const TextStyle& style = text.GetLabel().style;
    box.right += std::max(0.0f, float(style.shadow_offset_x));
    box.bottom += std::max(0.0f, float(style.shadow_offset_y));
    return box;
}

// What a player reads or uses in a dialog of a layout, read from the layout itself: every control but
// the panels (its rectangle; a label the box of its caption; a picture as large as the screen is the
// backdrop; a page control the controls of the page it shows), every indicator's text and icon of each
// state.
void AddControls(const std::string& name, const CXMLNode& holder, int page, std::vector<Spot>& spots)
{
    const CXMLNodeList controls = holder.SelectNodes("Control");
    for (int c = 0; c < controls.GetLength(); ++c) {
        const CXMLNode control = controls.GetItem(c);
        if (control.GetAttribute("visible") == "0") continue;
        const std::string type = control.GetAttribute("type");
        const float left = control.GetFloatAttribute("left"), top = control.GetFloatAttribute("top");
        const FRect rect{left, top, left + control.GetFloatAttribute("width"), top + control.GetFloatAttribute("height")};
        if (type == "PANEL") continue;
        if (type == "PAGECONTROL") {
            const CXMLNodeList pages = control.SelectNodes("Page");
            if (page < pages.GetLength()) AddControls(name, pages.GetItem(page), 0, spots);
            continue;
        }
        if (type == "LABEL") {
            spots.push_back({name + " / " + control.GetAttribute("caption"), TextBox(left, top, control.GetAttribute("caption"))});
            continue;
        }
        if (type == "IMAGE" && rect.Width() >= 800 && rect.Height() >= 600) continue;
        spots.push_back({name + " / " + type + " " + control.GetAttribute("id"), rect});
    }
}

std::vector<Spot> ReadAndUsed(const CXMLNode& dialog, int page)
{
    std::vector<Spot> spots;
    const std::string name = dialog.GetName();
    AddControls(name, dialog, page, spots);
    const CXMLNodeList states = dialog.SelectNodes("Indicators/Indicator/State");
    for (int s = 0; s < states.GetLength(); ++s) {
        const CXMLNode state = states.GetItem(s);
        const float x = state.GetFloatAttribute("pos_x"), y = state.GetFloatAttribute("pos_y");
        const CXMLNode text = state.SelectSingleNode("Text");
        if (text.IsValid())
            spots.push_back({name + " / " + text.GetAttribute("label"),
                             TextBox(x + text.GetFloatAttribute("dis_x"), y + text.GetFloatAttribute("dis_y"),
                                     text.GetAttribute("label")),
                             true});
        const CXMLNode icon = state.SelectSingleNode("MainIcon");
        if (icon.IsValid()) {
            const CXMLNode graphics = icon.SelectSingleNode("graphics");
            const float ix = x + icon.GetFloatAttribute("dis_x"), iy = y + icon.GetFloatAttribute("dis_y");
            spots.push_back({name + " / icon",
                             FRect{ix, iy, ix + graphics.GetFloatAttribute("width"), iy + graphics.GetFloatAttribute("height")},
                             true});
        }
    }
    return spots;
}

// A screen as it shows: dialogs of the layout files, shown; each frame drawn as a scene draws them (the
// dialogs note what they show), the indicators of their layout noted as those draw, and the playing
// field where the screen has one. A dialog is named "Dialog" (of the screen's file), "File.xml/Dialog"
// (of another), with "#n" where its page control shows its page n.
class ShownScreen {
public:
    ShownScreen(const std::string& file, const std::vector<std::string>& names, const FRect& field) : _field(field)
    {
        for (std::string name : names) {
            int page = 0;
            if (const size_t hash = name.find('#'); hash != std::string::npos) {
                page = std::stoi(name.substr(hash + 1));
                name.resize(hash);
            }
            std::string from = file;
            if (const size_t slash = name.find('/'); slash != std::string::npos) {
                from = name.substr(0, slash);
                name = name.substr(slash + 1);
            }
            _layouts.push_back(std::make_unique<CXMLFile>("Settings\\" + from));
            const CXMLNode node = _layouts.back()->SelectSingleNode("/Dialogs/" + name);
            EXPECT_TRUE(node.IsValid()) << name;
            auto dialog = std::make_unique<CBaseDialog>();
            dialog->Load(node);
            for (const CBaseControlPtr& c : dialog->GetControls())
                if (auto pages = std::dynamic_pointer_cast<CMenuPageControl>(c)) pages->SetPage(size_t(page));
            dialog->ShowImmediately();
            _dialogs.push_back(std::move(dialog));
            for (const Spot& spot : ReadAndUsed(node, page)) {
                _kept.push_back(spot);
                if (spot.indicator) _indicators.push_back(spot.rect);
            }
        }
        if (field.Width() > 0) _kept.push_back({"the playing field", field});
    }

    // One frame of the screen with the notice drawn over it; `more` is shown on it besides (a panel
    // that slides in).
    void Frame(CSaveFailureNotice& notice, const std::vector<FRect>& more = {})
    {
        ForgetShown();
        for (const auto& dialog : _dialogs) dialog->Process();
        for (const FRect& r : _indicators) NoteShown(r);
        if (_field.Width() > 0) NoteShown(_field);
        for (const FRect& r : more) NoteShown(r);
        notice.Draw();
    }

    const std::vector<Spot>& Kept() const { return _kept; }

private:
    std::vector<std::unique_ptr<CXMLFile>> _layouts;
    FRect _field;
    std::vector<std::unique_ptr<CBaseDialog>> _dialogs;
    std::vector<Spot> _kept;
    std::vector<FRect> _indicators;
};

// Frames after which a notice due on a screen that stands still has its place there.
constexpr int kSettled = CSaveFailureNotice::kSettleFrames + 1;

// The largest field a shipped level lays out (13 x 12 cells of 36 pixels).
constexpr FRect kLargestField{166.0f, 94.0f, 634.0f, 526.0f};
constexpr FRect kNoField{};

struct ScreenCase {
    const char* name;
    const char* file;
    std::vector<std::string> dialogs;
    FRect field;
};

const std::vector<std::string> kMenu = {"MenuMainDialog", "BestCityDialog", "MenuMainTopDialog", "MenuMainBottomDialog"};

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const std::vector<ScreenCase>& Screens()
{
    static const std::vector<ScreenCase> screens = {
        {"menu", "DialogsMenu.xml", kMenu, kNoField},
        {"menu, title help", "DialogsMenu.xml", With(kMenu, {"UserTitleHelpDialog"}), kNoField},
        {"menu, first profile", "DialogsMenu.xml", With(kMenu, {"FirstProfileCreateDialog"}), kNoField},
        {"menu, profiles", "DialogsMenu.xml", With(kMenu, {"ProfilesDialog"}), kNoField},
        {"menu, new profile", "DialogsMenu.xml", With(kMenu, {"ProfilesDialog", "ProfileCreateDialog"}), kNoField},
        {"menu, options", "DialogsMenu.xml", With(kMenu, {"OptionsDialog"}), kNoField},
        {"menu, continue", "DialogsMenu.xml", With(kMenu, {"ContinueGameDialog"}), kNoField},
        {"menu, new game", "DialogsMenu.xml", With(kMenu, {"ContinueGameDialog", "NewGameConfirmationDialog"}), kNoField},
        {"menu, relax", "DialogsMenu.xml", {"RelaxDialog"}, kNoField},
        {"selector", "DialogsSelector.xml", {"SelectorDialog"}, kNoField},
        {"level", "DialogsGame.xml", {"GameTopDialog", "TimerDialog", "BonusesDialog"}, kLargestField},
        {"level with moves", "DialogsGame.xml", {"GameTopDialog", "MoverDialog", "BonusesDialog"}, kLargestField},
        {"bonus level", "DialogsGame.xml", {"GameBonusTopDialog", "TimerDialog", "BonusesDialog"}, kLargestField},
        {"level, paused", "DialogsGame.xml", {"PauseDialog"}, kNoField},
        {"level, help", "DialogsGame.xml", {"HelpDialog"}, kNoField},
        {"level, leave", "DialogsGame.xml", {"GameTopDialog", "TimerDialog", "BonusesDialog", "LeaveGameConfirmationDialog"}, kLargestField},
        {"level, complete", "DialogsGame.xml", {"GameTopDialog", "TimerDialog", "BonusesDialog", "LevelCompleteDialog"}, kLargestField},
        {"level, game over", "DialogsGame.xml", {"GameTopDialog", "TimerDialog", "BonusesDialog", "GameOverDialog"}, kLargestField},
        {"city", "DialogsCity.xml", {"DialogsGame.xml/GameTopDialog", "ShopDialog"}, kNoField},
        {"city, a construction told", "DialogsCity.xml", {"DialogsGame.xml/GameTopDialog", "ShopDialog#1"}, kNoField},
        {"city, paused", "DialogsGame.xml", {"PauseDialog"}, kNoField},
        {"city, epochs all built", "DialogsCity.xml", {"EpochAllCompleteDialog"}, kNoField},
        {"city, game end warning", "DialogsCity.xml", {"GameEndWarningDialog"}, kNoField},
    };
    return screens;
}

class SaveFailureNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTextureCacher::Instance().Clear();
        CControlKinds::Instance().Reset();
        CTextKeeper::Instance().SelectLanguage(0);
        NoteUserFileSave(true);
    }
    void TearDown() override
    {
        NoteUserFileSave(true);
        ForgetShown();
        CControlKinds::Instance().Reset();
    }
    static void Fail() { NoteUserFileSave(true), NoteUserFileSave(false); }
    // A save fails on the screen, and the notice is placed once the screen has settled and grown to
    // its full height.
    static void FailAndSettle(ShownScreen& screen, CSaveFailureNotice& notice)
    {
        Fail();
        for (int frame = 0; frame < kSettled + 30; ++frame) screen.Frame(notice);
    }

    // What of the screen the notice hides: its box (backing included) against what a player reads
    // or uses there.
    static std::vector<std::string> Hidden(const CSaveFailureNotice& notice, const ShownScreen& screen)
    {
        std::vector<std::string> hidden;
        const FRect box = notice.GetBox();
        for (const Spot& spot : screen.Kept())
            if (Overlap(box, spot.rect)) hidden.push_back(spot.what);
        return hidden;
    }

    zftest::ScopedChdir _dir{ZF_GAME_DATA_DIR};
    RecordingEngine _engine;
};

TEST_F(SaveFailureNoticeTest, HidesNothingReadOrUsedOnAnyScreen)
{
    for (const ScreenCase& c : Screens()) {
        SCOPED_TRACE(c.name);
        ShownScreen screen(c.file, c.dialogs, c.field);
        CSaveFailureNotice notice;
        FailAndSettle(screen, notice);
        ASSERT_TRUE(notice.IsShowing());
        ASSERT_TRUE(notice.IsDrawn());
        const FRect box = notice.GetBox();
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 800 && box.bottom <= 600)
            << "off the screen: " << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
        // The text lies within its box, at the height it grew to.
        CStaticLabel text = notice.GetMessage();
        text.Rebuild();
        const FRect drawn = text.GetBoundingBox();
        EXPECT_EQ(text.GetHeight(), CTextKeeper::Instance().GetLabel("Save_failed").style.height);
        EXPECT_EQ(Words(text.GetText()), Words(CTextKeeper::Instance().GetLabel("Save_failed").text)) << text.GetText();
        EXPECT_TRUE(drawn.left >= box.left && drawn.top >= box.top && drawn.right <= box.right &&
                    drawn.bottom <= box.bottom)
            << "text " << drawn.left << "," << drawn.top << " - " << drawn.right << "," << drawn.bottom;
        EXPECT_GT(screen.Kept().size(), 1u) << "the layout was not read";
        for (const std::string& what : Hidden(notice, screen))
            ADD_FAILURE() << "hides " << what << " (notice " << box.left << "," << box.top << " - " << box.right << ","
                          << box.bottom << ", text height " << text.GetHeight() << ")";
    }
}

// The words of a text in small letters, in one line.
std::string LowerWords(std::string text)
{
    text = Words(text);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Whether the notice's box, as drawn on the frame just built, hides any of the things that frame showed
// that a player reads or uses.
bool HidesWhatTheFrameShows(const CSaveFailureNotice& notice)
{
    for (const ShownRect& s : ShownOnFrame())
        if (s.kind == EShownKind::Kept && Overlap(notice.GetBox(), s.rect)) return true;
    return false;
}

// The notice says what standard error says a player can do about a save that could not be written,
// and nothing of a log that could not be written either.
TEST_F(SaveFailureNoticeTest, SaysWhatToDoAsStandardErrorDoes)
{
    const std::string line = FailureSentence(EFailure::UnwritableUserFolder, "/home/ann/Profiles.xml", "");
    const size_t semicolon = line.find("; ");
    ASSERT_NE(semicolon, std::string::npos) << line;
    const size_t from = semicolon + 2, to = line.find(" \"", from);
    ASSERT_NE(to, std::string::npos) << line;
    const std::string advice = line.substr(from, to - from);
    const std::string said = LowerWords(CTextKeeper::Instance().GetLabel("Save_failed").text);
    EXPECT_NE(said.find(advice), std::string::npos) << "\"" << said << "\" misses \"" << advice << "\"";
    EXPECT_EQ(said.find("log"), std::string::npos) << said;
}

// On every screen the notice has the same box and the same lines: the label's own, at its own height.
TEST_F(SaveFailureNoticeTest, HasOneShapeOnEveryScreen)
{
    const TextLabel& own = CTextKeeper::Instance().GetLabel("Save_failed");
    FRect first{};
    for (const ScreenCase& c : Screens()) {
        SCOPED_TRACE(c.name);
        ShownScreen screen(c.file, c.dialogs, c.field);
        CSaveFailureNotice notice;
        FailAndSettle(screen, notice);
        ASSERT_TRUE(notice.IsDrawn());
        const FRect box = notice.GetBox();
        if (first.Width() == 0) first = box;
        EXPECT_EQ(box.Width(), first.Width());
        EXPECT_EQ(box.Height(), first.Height());
        EXPECT_EQ(notice.GetMessage().GetText(), own.text);
        EXPECT_EQ(notice.GetMessage().GetHeight(), own.style.height);
    }
}

// A level builds up: its panels slide in for a second, and its field comes a little after they stand.
// The notice takes no place while the screen changes under it: due there, it waits hidden until the
// screen has settled and then stands still; shown on the screen before (the epoch selector) it stands
// where it stood while that hides nothing, is held hidden while it would, and takes one new place once
// the level stands. It never hides what a frame shows.
TEST_F(SaveFailureNoticeTest, TakesItsPlaceWhenTheScreenHasSettled)
{
    struct Case {
        const char* name;
        bool shown_before;   // on the selector, before the level
        size_t places;       // that it takes from the level's first frame on, the one it stood at included
    };
    const Case cases[] = {{"due as the level builds up", false, 1}, {"shown on the selector before", true, 2}};
    const std::vector<std::string> panels = {"GameTopDialog", "TimerDialog", "BonusesDialog"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownScreen selector("DialogsSelector.xml", {"SelectorDialog"}, kNoField);
        ShownScreen building("DialogsGame.xml", panels, kNoField);
        ShownScreen level("DialogsGame.xml", panels, kLargestField);
        CSaveFailureNotice notice;
        Fail();
        if (c.shown_before) {
            for (int frame = 0; frame < kSettled + 30; ++frame) selector.Frame(notice);
            ASSERT_TRUE(notice.IsDrawn());
        }
        std::vector<FRect> places;
        int hidden = 0;
        auto frame = [&](ShownScreen& screen, const std::vector<FRect>& more) {
            screen.Frame(notice, more);
            if (!notice.IsDrawn()) {
                ++hidden;
                return;
            }
            EXPECT_FALSE(HidesWhatTheFrameShows(notice)) << "frame " << hidden + int(places.size());
            const FRect box = notice.GetBox();
            if (places.empty() || places.back().left != box.left || places.back().top != box.top) places.push_back(box);
        };
        // A panel slides in from the left and a bar rises from the bottom, a few pixels a frame.
        for (int step = 0; step < 60; ++step)
            frame(building, {FRect{-160.0f + 2.0f * float(step), 200.0f, float(step) * 2.0f, 400.0f},
                             FRect{200.0f, 600.0f - float(step), 600.0f, 660.0f - float(step)}});
        for (int step = 0; step < 10; ++step) frame(building, {});
        for (int step = 0; step < kSettled + 30; ++step) frame(level, {});
        ASSERT_TRUE(notice.IsShowing());
        EXPECT_TRUE(notice.IsDrawn());
        EXPECT_TRUE(Hidden(notice, level).empty());
        EXPECT_LE(places.size(), c.places);
        EXPECT_LE(hidden, 70 + kSettled) << "held hidden after the level stood";
    }
}

// Shown over a level and still showing when the menu comes (or a dialog opens over the screen), it
// leaves the place that now hides something for one that hides nothing once the new screen has
// settled, and is held hidden until then.
TEST_F(SaveFailureNoticeTest, MovesWhenTheScreenChangesUnderIt)
{
    struct Change {
        const char* name;
        ScreenCase from, to;
    };
    const Change changes[] = {
        {"level to menu", {"level", "DialogsGame.xml", {"GameTopDialog", "TimerDialog", "BonusesDialog"}, kLargestField},
         {"menu", "DialogsMenu.xml", kMenu, kNoField}},
        {"menu to options", {"menu", "DialogsMenu.xml", kMenu, kNoField},
         {"menu, options", "DialogsMenu.xml", With(kMenu, {"OptionsDialog"}), kNoField}},
        {"level to pause", {"level", "DialogsGame.xml", {"GameTopDialog", "TimerDialog", "BonusesDialog"}, kLargestField},
         {"level, paused", "DialogsGame.xml", {"PauseDialog"}, kNoField}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ShownScreen from(change.from.file, change.from.dialogs, change.from.field);
        ShownScreen to(change.to.file, change.to.dialogs, change.to.field);
        CSaveFailureNotice notice;
        FailAndSettle(from, notice);
        EXPECT_TRUE(notice.IsDrawn());
        EXPECT_TRUE(Hidden(notice, from).empty());
        for (int frame = 0; frame < kSettled; ++frame) {
            to.Frame(notice);
            if (notice.IsDrawn()) {
                EXPECT_TRUE(Hidden(notice, to).empty()) << "frame " << frame;
            }
        }
        ASSERT_TRUE(notice.IsShowing());
        EXPECT_TRUE(notice.IsDrawn());
        for (const std::string& what : Hidden(notice, to)) ADD_FAILURE() << "hides " << what;
    }
}

} // namespace
