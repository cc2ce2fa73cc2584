// The profiles dialog with its name entry, taken-name note and delete question, stepped frame by
// frame on the real engine core; the switch of the live user after it closed and the creation of
// the first profile, with "Profiles.xml" in a folder of the test's own.
#include "menu/menu_profiles.h"

#include "menu_dialogs_fixture.h"

#include "player/player_slot.h"
#include "support/dialog_shots.h"

#include <SDL_image.h>

#include <filesystem>

namespace {

using menutest::g_refreshed;
using menutest::g_synced;

// The profiles dialog, its three child dialogs and the first-profile entry. Both name entries cap
// the edit at 12 characters and carry a hidden, zero-size ID_NAME_NOTE that the blank-name test
// brings up.
const char* const kLayout = R"(<Dialogs>
  <ProfilesDialog>
    <Control type="LISTBOX" id="ID_PROF_LIST" left="250" top="150" width="300" height="160"/>
    <Control type="BUTTON" id="ID_OK" left="200" top="400" width="100" height="30"/>
    <Control type="BUTTON" id="ID_BACK" left="320" top="400" width="100" height="30"/>
    <Control type="BUTTON" id="ID_ADD" left="440" top="400" width="100" height="30"/>
    <Control type="BUTTON" id="ID_DELETE" left="560" top="400" width="100" height="30"/>
  </ProfilesDialog>
  <ProfileCreateDialog>
    <Control type="EDIT" id="ID_USER_NAME" text="Dlg_text" max_text_length="12" left="300" top="250" width="200" height="30"/>
    <Control type="LABEL" id="ID_NAME_NOTE" caption="Create_blank" left="400" top="284" width="0" height="0" visible="0"/>
    <Control type="BUTTON" id="ID_OK" left="280" top="320" width="100" height="30"/>
    <Control type="BUTTON" id="ID_BACK" left="420" top="320" width="100" height="30"/>
  </ProfileCreateDialog>
  <FalseUserNameDialog>
    <Control type="BUTTON" id="ID_OK" left="350" top="320" width="100" height="30"/>
  </FalseUserNameDialog>
  <ProfileDeleteConfirmationDialog>
    <Control type="BUTTON" id="ID_YES" left="280" top="320" width="100" height="30"/>
    <Control type="BUTTON" id="ID_NO" left="420" top="320" width="100" height="30"/>
  </ProfileDeleteConfirmationDialog>
  <FirstProfileCreateDialog>
    <Control type="EDIT" id="ID_USER_NAME" text="Dlg_text" max_text_length="12" left="300" top="250" width="200" height="30"/>
    <Control type="LABEL" id="ID_NAME_NOTE" caption="Create_blank" left="400" top="284" width="0" height="0" visible="0"/>
    <Control type="BUTTON" id="ID_OK" left="280" top="320" width="100" height="30"/>
    <Control type="BUTTON" id="ID_BACK" left="420" top="320" width="100" height="30"/>
  </FirstProfileCreateDialog>
</Dialogs>)";

// Each test runs the profiles dialog on the real engine core with the fixture's own Profiles.xml.
// Given stores profiles before Open, and Result takes a result the way the owning menu does.
class Profiles : public menutest::MenuDialogs {
protected:
    Profiles() : MenuDialogs(kLayout) {}

    // The profiles stored on disk, the live user on the active one (its game at the level given).
    void Given(const std::vector<std::string>& names, const std::string& active, int level = 0)
    {
        // Each name must be new to g_Profiles. An empty active skips choosing one, so g_User stays
        // as the fixture left it.
        for (const std::string& name : names) ASSERT_TRUE(g_Profiles.AddProfile(name));
        if (!active.empty()) {
            ASSERT_TRUE(g_Profiles.SetActive(active));
            g_User.LoadFromProfile(g_Profiles.GetProfile(active), kCurrentGameSlot);
            // The level is set on the live user only; the tests then read what a switch stores for
            // that profile.
            g_User.SetLevel(level);
        }
        // Save writes Profiles.xml, so StoredNames and Stored see the given profiles.
        ASSERT_TRUE(g_Profiles.Save());
    }
    // The dialog loaded and opened as the menu opens it, up to its shown state.
    void Open()
    {
        ASSERT_TRUE(ready) << SDL_GetError();
        // Root() hands over the whole Dialogs node, because the profiles dialog finds its child
        // dialogs as siblings of its own node.
        ASSERT_TRUE(dialog.Load(Root()));
        dialog.ShowModal();
        ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.IsShown(); }));
    }
    std::shared_ptr<CMenuListBox> List() const { return dialog.GetControl<CMenuListBox>("ID_PROF_LIST"); }
    std::string Edited()
    {
        // The text of the create entry's edit, the one the player types into.
        return dialog.GetCreateDialog().GetControl<CMenuEdit>("ID_USER_NAME")->GetText();
    }
    // Frames until a result, which is taken as the owner takes it.
    int Result(CBaseDialog& d, int limit = 60)
    {
        // The return of RunUntil is ignored, so when no result comes within limit frames, Result
        // gives 0. Clearing the result after reading it lets the next wait see only a new one.
        RunUntil(d, [&] { return d.GetResult() != 0; }, limit);
        const int r = d.GetResult();
        d.SetResult(0);
        return r;
    }

    CProfilesDialog dialog;
};

TEST_F(Profiles, ChildDialogsTakeTurnsAndEscapeWaitsForTheirSlides)
{
    Given({"Ann", "Bob"}, "Ann");
    Open();
    CCreateProfileDialog& create = dialog.GetCreateDialog();
    CFailCreateProfileDialog& taken = dialog.GetFalseNameDialog();
    CConfirmationDialog& confirm = dialog.GetDeleteConfirmation();

    // Each step names an action and what must hold right after it: the mode, whether Escape may
    // close the screen, and whether the parent is modal, which in this table it is only while no
    // child is up.
    struct Step {
        const char* what;
        std::function<void()> act;
        int mode;
        bool can_close;
        bool parent_modal;
    };
    // can_close is false during the frames in which a child slides in or out, and true again once
    // the slide ends. A taken name moves the dialog to pmFalseName, and that note's OK returns it
    // to pmCreate.
    const Step steps[] = {
        {"shown", [] {}, CProfilesDialog::pmNone, true, true},
        {"add", [&] { Click(dialog, dialog, "ID_ADD"); }, CProfilesDialog::pmCreate, false, false},
        {"entry shown", [&] { RunUntil(dialog, [&] { return create.IsShown(); }); }, CProfilesDialog::pmCreate, true, false},
        {"a taken name", [&] { Type(dialog, "Bob"); Click(dialog, create, "ID_OK"); }, CProfilesDialog::pmFalseName, false, false},
        {"note shown", [&] { RunUntil(dialog, [&] { return taken.IsShown() && !create.IsVisible(); }); },
         CProfilesDialog::pmFalseName, true, false},
        {"note ok", [&] { Click(dialog, taken, "ID_OK"); }, CProfilesDialog::pmCreate, false, false},
        {"entry again", [&] { RunUntil(dialog, [&] { return create.IsShown() && !taken.IsVisible(); }); },
         CProfilesDialog::pmCreate, true, false},
        {"entry back", [&] { Click(dialog, create, "ID_BACK"); }, CProfilesDialog::pmNone, false, true},
        {"entry gone", [&] { RunUntil(dialog, [&] { return !create.IsVisible(); }); }, CProfilesDialog::pmNone, true, true},
        {"delete", [&] { Click(dialog, dialog, "ID_DELETE"); }, CProfilesDialog::pmDelete, false, false},
        {"question shown", [&] { RunUntil(dialog, [&] { return confirm.IsShown(); }); }, CProfilesDialog::pmDelete, true, false},
        {"no", [&] { Click(dialog, confirm, "ID_NO"); }, CProfilesDialog::pmNone, false, true},
        {"question gone", [&] { RunUntil(dialog, [&] { return !confirm.IsVisible(); }); }, CProfilesDialog::pmNone, true, true},
    };
    // No step may give the profiles dialog a result.
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(dialog.GetMode(), s.mode) << s.what;
        EXPECT_EQ(dialog.CanClose(), s.can_close) << s.what;
        EXPECT_EQ(dialog.IsModal(), s.parent_modal) << s.what;
        EXPECT_EQ(dialog.GetResult(), 0) << s.what;
        // After the note, the entry comes back with its edit cleared.
        if (std::string(s.what) == "entry again") {
            EXPECT_EQ(Edited(), "") << "the taken name is gone from the edit";
        }
        if (std::string(s.what) == "a taken name") {
            EXPECT_EQ(create.GetName(), "Bob");
        }
    }
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob"})) << "nothing added, nothing deleted";
    EXPECT_EQ(g_Profiles.GetActiveName(), "Ann");
}

TEST_F(Profiles, ANewNameIsStoredMadeActiveAndClosesTheDialog)
{
    Given({"Ann", "Bob"}, "Ann", 4);
    Open();
    Click(dialog, dialog, "ID_ADD");
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.GetCreateDialog().IsShown(); }));
    Type(dialog, "Cleo");
    // Enter accepts the name as OK would.
    Enter(dialog);
    EXPECT_EQ(Result(dialog), prChosen);
    EXPECT_EQ(g_Profiles.GetActiveName(), "Cleo");
    EXPECT_EQ(dialog.GetNames(), (std::vector<std::string>{"Ann", "Bob", "Cleo"}));
    // The names are listed sorted, so Cleo is the third row, index 2.
    EXPECT_EQ(dialog.GetSelectedRow(), 2u);
    // On disk at once, before any game is saved.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob", "Cleo"}));
    EXPECT_EQ(Stored().GetActiveName(), "Cleo");

    // The menu then switches to the new, empty user, keeping the old one's game.
    SelectActiveProfile(g_User);
    EXPECT_EQ(g_User.GetName(), "Cleo");
    EXPECT_EQ(g_User.GetLevel(), CGameSlot().level) << "a fresh game";
    EXPECT_EQ(Stored().GetProfile("Ann").GetGame(kCurrentGameSlot).level, 4);
    EXPECT_EQ(g_refreshed, 1);
    EXPECT_EQ(g_synced, 1);
}

TEST_F(Profiles, AnEmptyNameIsRefusedByOkAndByEnter)
{
    Given({"Ann"}, "Ann");
    Open();
    CCreateProfileDialog& create = dialog.GetCreateDialog();
    const std::shared_ptr<CMenuEdit> edit = create.GetControl<CMenuEdit>("ID_USER_NAME");
    Click(dialog, dialog, "ID_ADD");
    ASSERT_TRUE(RunUntil(dialog, [&] { return create.IsShown(); }));
    // The edit has the focus as soon as the entry is shown.
    EXPECT_TRUE(edit->IsFocused());

    // An empty name is refused by both OK and Enter: the entry stays up, no result is set, and the
    // caret returns to the edit.
    Click(dialog, create, "ID_OK");
    EXPECT_EQ(dialog.GetMode(), CProfilesDialog::pmCreate);
    Enter(dialog);
    EXPECT_EQ(dialog.GetMode(), CProfilesDialog::pmCreate);
    EXPECT_TRUE(edit->IsFocused()) << "the caret is back in the edit";
    EXPECT_EQ(dialog.GetResult(), 0);
    EXPECT_EQ(create.GetResult(), 0);

    // Refused characters never reach the name; the edit keeps to its length.
    Type(dialog, "D.a/n\\a-Lee_Thirteen");
    // Of the 20 characters typed, the dots, the slash, the backslash and the dash are dropped, and
    // at most 12 remain.
    EXPECT_LE(edit->GetText().size(), 12u);
    EXPECT_EQ(edit->GetText().find_first_of("./\\-"), std::string::npos) << edit->GetText();
    Click(dialog, create, "ID_OK");
    EXPECT_EQ(Result(dialog), prChosen);
    // Whatever the edit kept becomes the active profile.
    EXPECT_EQ(g_Profiles.GetActiveName(), edit->GetText());
    EXPECT_TRUE(Stored().HasProfile(edit->GetText()));
}

TEST_F(Profiles, DeletingTheUsersProfileMakesTheFirstRemainingActiveAndTheUserFollows)
{
    // The stored names sort as Ann, Bob, Cleo, so the active Bob is row 1.
    Given({"Cleo", "Ann", "Bob"}, "Bob", 6);
    Open();
    EXPECT_EQ(List()->GetSelected(), 1) << "the active profile is selected";
    Click(dialog, dialog, "ID_DELETE");
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.GetDeleteConfirmation().IsShown(); }));
    // YES deletes at once, without waiting for the question to slide out. Ann, the first of the
    // sorted remainder, becomes active and selected.
    Click(dialog, dialog.GetDeleteConfirmation(), "ID_YES");
    EXPECT_EQ(dialog.GetMode(), CProfilesDialog::pmNone);
    EXPECT_EQ(dialog.GetNames(), (std::vector<std::string>{"Ann", "Cleo"}));
    EXPECT_EQ(g_Profiles.GetActiveName(), "Ann");
    EXPECT_EQ(List()->GetSelected(), 0);
    EXPECT_EQ(dialog.GetSelectedRow(), 0u);
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Cleo"})) << "written at once";
    // The question's slide is waited out before BACK is clicked.
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.CanClose(); }));

    // Back: the menu switches to the active profile; the deleted one is not written back.
    Click(dialog, dialog, "ID_BACK");
    EXPECT_EQ(Result(dialog), prBack);
    // The switch logs that Bob's profile is gone, and Bob is not written back to the file.
    zftest::LogWatch log;
    SelectActiveProfile(g_User);
    EXPECT_EQ(g_User.GetName(), "Ann");
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Cleo"}));
    EXPECT_TRUE(log.Has("\"Bob\" no longer exists")) << log.Text();
    // A later save of the game goes to the new user's profile.
    EXPECT_TRUE(SaveUserProgress());
}

TEST_F(Profiles, OkAndAnActivatedRowChooseTheSelectedProfile)
{
    Given({"Ann", "Bob", "Cleo"}, "Ann");
    Open();
    // A click on the third row selects it; OK chooses it.
    const std::shared_ptr<CMenuListBox> list = List();
    // x is the middle of the list. y is the middle of the third row: top, plus two item heights,
    // plus half of one.
    const int x = int(list->GetX() + list->GetWidth() / 2);
    const int y = int(list->GetY()) + list->GetItemHeight() * 2 + list->GetItemHeight() / 2;
    // A move, a press and a release at that point make a click that selects row 2.
    Frame(dialog, x, y, false);
    Frame(dialog, x, y, true);
    Frame(dialog, x, y, false);
    ASSERT_EQ(dialog.GetSelectedRow(), 2u);
    Click(dialog, dialog, "ID_OK");
    EXPECT_EQ(Result(dialog), prChosen);
    EXPECT_EQ(g_Profiles.GetActiveName(), "Cleo");

    // OnItemActivate chooses row 1, Bob, at once, with no frame run.
    dialog.OnItemActivate(list.get(), 1);
    EXPECT_EQ(dialog.GetResult(), prChosen);
    EXPECT_EQ(g_Profiles.GetActiveName(), "Bob");
    dialog.SetResult(0);
    // Row 3 is past the last of the three rows and changes nothing.
    dialog.OnItemActivate(list.get(), 3);
    EXPECT_EQ(dialog.GetResult(), 0) << "no such row";
    EXPECT_EQ(g_Profiles.GetActiveName(), "Bob");
}

TEST_F(Profiles, WithoutProfilesOnlyAddHelps)
{
    Open();
    EXPECT_TRUE(dialog.GetNames().empty());
    // With no profile, OK and BACK are disabled and Escape may not close the screen.
    EXPECT_FALSE(dialog.GetControl("ID_OK")->IsEnabled());
    EXPECT_FALSE(dialog.GetControl("ID_BACK")->IsEnabled());
    EXPECT_FALSE(dialog.CanClose());
    // OnClick is called directly, bypassing the disabled state; BACK, OK and DELETE still set no
    // result and no mode.
    dialog.OnClick(dialog.GetControl("ID_BACK").get());
    dialog.OnClick(dialog.GetControl("ID_OK").get());
    dialog.OnClick(dialog.GetControl("ID_DELETE").get());
    EXPECT_EQ(dialog.GetResult(), 0);
    EXPECT_EQ(dialog.GetMode(), CProfilesDialog::pmNone);

    Click(dialog, dialog, "ID_ADD");
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.GetCreateDialog().IsShown(); }));
    // While no profile exists, the entry keeps CanClose false, unlike the case with a profile in
    // the next test.
    EXPECT_FALSE(dialog.CanClose()) << "still no profile";
    Type(dialog, "Ann");
    Enter(dialog);
    EXPECT_EQ(Result(dialog), prChosen);
    ASSERT_TRUE(RunUntil(dialog, [&] { return !dialog.GetCreateDialog().IsVisible(); }));
    // Once Ann exists, closing is allowed and OK and BACK are enabled.
    EXPECT_TRUE(dialog.CanClose());
    EXPECT_TRUE(dialog.GetControl("ID_OK")->IsEnabled());
    EXPECT_TRUE(dialog.GetControl("ID_BACK")->IsEnabled());
}

TEST_F(Profiles, HidingTheDialogTakesItsChildrenAlong)
{
    Given({"Ann"}, "Ann");
    Open();
    Click(dialog, dialog, "ID_ADD");
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.GetCreateDialog().IsShown(); }));
    EXPECT_TRUE(dialog.CanClose()) << "Escape while the entry is up closes the whole screen";
    // Hide slides the shown entry out together with the dialog.
    dialog.Hide();
    EXPECT_TRUE(RunUntil(dialog, [&] { return !dialog.IsVisible(); }));
    EXPECT_FALSE(dialog.GetCreateDialog().IsVisible());
    // Shown again: no child up, mode 0.
    dialog.ShowModal();
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.IsShown(); }));
    EXPECT_EQ(dialog.GetMode(), CProfilesDialog::pmNone);
    EXPECT_FALSE(dialog.GetCreateDialog().IsVisible());
    // At once, as the menu hides its dialogs on every entry.
    Click(dialog, dialog, "ID_DELETE");
    dialog.HideImmediately();
    EXPECT_FALSE(dialog.GetDeleteConfirmation().IsVisible());
}

// ---- The switch of the live user

TEST_F(Profiles, TheOldUsersGameIsStoredOnlyWhileItsProfileExists)
{
    struct Row {
        const char* what;
        const char* user;        // the live user's profile ("" none)
        bool delete_user;        // its profile deleted before the switch
        const char* active;
        int stored_level;        // the old user's stored level afterwards (-1: no such profile)
        int switches;
    };
    // In "the same profile" no switch runs, so no level 5 is stored for Ann. In "no user yet"
    // there is no old game to store.
    const Row rows[] = {
        {"another profile chosen", "Ann", false, "Bob", 5, 1},
        {"the user's profile deleted", "Ann", true, "Bob", -1, 1},
        {"the same profile", "Ann", false, "Ann", 0, 0},
        {"no user yet", "", false, "Bob", -1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row loads its own file, the profiles path with the row's index appended, so no row
        // sees another row's profiles.
        g_Profiles.Load(ProfilesPath() + std::string(".") + std::to_string(&r - rows));
        // A fresh CUser and zeroed counters for each row.
        g_User = CUser();
        g_refreshed = g_synced = 0;
        // The live user is at level 5 whenever a profile is given.
        Given({"Ann", "Bob"}, r.user, 5);
        if (r.delete_user) {
            ASSERT_TRUE(g_Profiles.DeleteProfile(r.user));
        }
        ASSERT_TRUE(g_Profiles.SetActive(r.active));
        // The switch counts one refresh and one sync when it changes users, and none when the
        // active profile is already the user's.
        SelectActiveProfile(g_User);
        EXPECT_EQ(g_User.GetName(), r.active);
        EXPECT_EQ(g_refreshed, r.switches);
        EXPECT_EQ(g_synced, r.switches);
        CProfiles stored;
        // stored reads the file, so it shows only what was saved.
        stored.Load(g_Profiles.GetPath());
        if (r.stored_level < 0) {
            // An empty user makes this check pass at once; otherwise the deleted profile must not
            // be back in g_Profiles.
            EXPECT_FALSE(*r.user && g_Profiles.HasProfile(r.user)) << "not brought back by a store";
        } else {
            const CProfile& ann = stored.GetProfile("Ann");
            // A profile without a current-slot game counts as level 0.
            EXPECT_EQ(ann.HasGame(kCurrentGameSlot) ? ann.GetGame(kCurrentGameSlot).level : 0, r.stored_level);
        }
        if (r.switches == 0) {
            EXPECT_EQ(g_User.GetLevel(), 5) << "the live game is kept";
        }
    }
}

TEST_F(Profiles, NoActiveProfileIsAFailedCheck)
{
    try {
        // With no profile stored there is no active one, and the switch throws from its verify
        // check.
        SelectActiveProfile(g_User);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "verify {g_Profiles.HasActive()} failed");
    }
}

TEST_F(Profiles, TheFirstProfileIsCreatedStoredAndLoaded)
{
    ASSERT_TRUE(ready);
    // A standalone entry loaded from the first-profile node, as the menu shows it before any
    // profile exists.
    CCreateProfileDialog first;
    ASSERT_TRUE(first.Load(Node("FirstProfileCreateDialog")));
    first.ShowModal();
    ASSERT_TRUE(RunUntil(first, [&] { return first.IsShown(); }));
    Type(first, "Dana");
    // Enter gives cprName. After the result is cleared, a further frame gives none and the focus
    // stays in the edit.
    Frame(first, 0, 0, false, {guitest::kEnter});
    ASSERT_EQ(first.GetResult(), cprName);
    first.SetResult(0);
    Frame(first);
    EXPECT_EQ(first.GetResult(), 0) << "Enter gives the name once";
    EXPECT_TRUE(first.GetControl("ID_USER_NAME")->IsFocused());

    // CreateFirstProfile stores the profile, makes it active and loads it into g_User, with one
    // refresh and one sync.
    ASSERT_TRUE(CreateFirstProfile(g_User, first.GetName()));
    EXPECT_EQ(g_User.GetName(), "Dana");
    EXPECT_EQ(g_Profiles.GetActiveName(), "Dana");
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Dana"});
    EXPECT_EQ(g_refreshed, 1);
    EXPECT_EQ(g_synced, 1);

    // The same name in other letters is another player, made anew; the old user's game is kept
    // first, and the name exactly as stored is that profile again.
    g_User.SetLevel(3);
    ASSERT_TRUE(CreateFirstProfile(g_User, "DANA"));
    EXPECT_EQ(g_User.GetName(), "DANA");
    EXPECT_EQ(g_User.GetLevel(), CGameSlot().level) << "a fresh game";
    // The names differ by case, and DANA sorts before Dana.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"DANA", "Dana"}));
    ASSERT_TRUE(CreateFirstProfile(g_User, "Dana"));
    EXPECT_EQ(g_User.GetName(), "Dana");
    // Back on Dana, the level 3 stored when leaving it is loaded again.
    EXPECT_EQ(g_User.GetLevel(), 3);
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"DANA", "Dana"}));
    // A name no profile may have changes nothing.
    zftest::LogWatch log;
    // Spaces alone are refused with a log line, and g_User stays on Dana.
    EXPECT_FALSE(CreateFirstProfile(g_User, "   "));
    EXPECT_EQ(g_User.GetName(), "Dana");
    EXPECT_TRUE(log.Has("cannot be a profile name"));

    // Back clears the name; the dialog stays for the menu to keep open.
    first.OnClick(first.GetControl("ID_BACK").get());
    EXPECT_EQ(first.GetResult(), cprBack);
    EXPECT_EQ(first.GetName(), "");
}

// A name of spaces alone is no name: both name entries refuse it with a note that says why (not with
// "Name taken"), the note goes once the name changes, and a name typed with Return in one frame is
// taken whole.
TEST_F(Profiles, ABlankNameIsRefusedWithANoteAndATypedNameIsTakenWhole)
{
    Given({"Ann"}, "Ann");
    Open();
    CCreateProfileDialog& create = dialog.GetCreateDialog();
    Click(dialog, dialog, "ID_ADD");
    ASSERT_TRUE(RunUntil(dialog, [&] { return create.IsShown(); }));
    EXPECT_FALSE(create.IsNoteShown());

    CCreateProfileDialog first;
    ASSERT_TRUE(first.Load(Node("FirstProfileCreateDialog")));
    first.ShowModal();
    ASSERT_TRUE(RunUntil(first, [&] { return first.IsShown(); }));

    // Each KeyStroke pairs a key code with the text it types, so one space takes two strokes: the
    // key, then the " " text.
    const KeyStroke space{guitest::kSpace, ""}, blank{0, " "}, enter{guitest::kEnter, ""};
    // The same checks run on the profiles dialog's entry by OK and by Return, and on the
    // standalone first-profile entry.
    const struct {
        const char* what;
        CBaseDialog& frame;   // the dialog whose frames run
        CCreateProfileDialog& entry;
        std::function<void()> accept;
    } cases[] = {
        {"players, OK", dialog, create, [&] { Click(dialog, create, "ID_OK"); }},
        {"players, Return", dialog, create, [&] { Enter(dialog); }},
        {"first player, OK", first, first, [&] { Click(first, first, "ID_OK"); }},
        {"first player, Return", first, first, [&] { Enter(first); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two spaces typed in one frame fill the edit with "  ".
        keyboard.Typed({space, blank, space, blank});
        c.frame.Process();
        ASSERT_EQ(c.entry.GetControl<CMenuEdit>("ID_USER_NAME")->GetText(), "  ");
        c.accept();
        EXPECT_TRUE(c.entry.IsNoteShown()) << "the note says why";
        EXPECT_EQ(c.entry.GetResult(), 0);
        // The profiles dialog stays in pmCreate: a blank name does not reach the taken-name note.
        EXPECT_EQ(dialog.GetMode(), CProfilesDialog::pmCreate) << "no \"Name taken\"";
        EXPECT_TRUE(c.entry.GetControl("ID_USER_NAME")->IsFocused());
        Frame(c.frame);
        EXPECT_TRUE(c.entry.IsNoteShown()) << "until the name changes";
        // Two backspaces empty the edit, and the changed name takes the note away on the next
        // frame.
        keyboard.Typed({{guitest::kBack, ""}, {guitest::kBack, ""}});
        c.frame.Process();
        Frame(c.frame);
        EXPECT_FALSE(c.entry.IsNoteShown());
    }
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Ann"});

    // The last letter and Return in one frame: the whole name is taken.
    keyboard.Typed({{guitest::kKeyA + 2, ""}, {0, "D"}, {guitest::kKeyA + 1, ""}, {0, "s"}, enter});
    // Keys, text and Return are handled in one Process: "D", "s" and Return give cprName with
    // "Ds".
    first.Process();
    EXPECT_EQ(first.GetResult(), cprName);
    EXPECT_EQ(first.GetName(), "Ds");
    // x is typed and then removed by backspace before Return, all in one frame, leaving "a".
    keyboard.Typed({{guitest::kKeyA, ""}, {0, "a"}, {guitest::kKeyA + 1, ""}, {0, "x"}, {guitest::kBack, ""}, enter});
    dialog.Process();
    EXPECT_EQ(Result(dialog), prChosen);
    EXPECT_EQ(g_Profiles.GetActiveName(), "a") << "Backspace took the letter typed just before it";
}

} // namespace

namespace {

// Drawn by the real engine core: a child dialog dims the list under it and the dim goes again when
// it closes. ZF_MENU_SHOTS=<folder> keeps the pictures.
TEST_F(Profiles, AChildDialogDimsTheListUnderIt)
{
    Given({"Ann", "Bob", "Cleo"}, "Bob");
    Open();
    const uint32_t background = 0xFF6A8CA8;
    const zftest::SurfacePtr plain = zftest::DrawDialog(dialog, 2, background);
    ASSERT_TRUE(plain);
    // DELETE is pressed through OnClick, and the question is then drawn over the list.
    dialog.OnClick(dialog.GetControl("ID_DELETE").get());
    const zftest::SurfacePtr dimmed = zftest::DrawDialog(dialog, 90, background);
    ASSERT_TRUE(dimmed);
    ASSERT_TRUE(dialog.GetDeleteConfirmation().IsShown());
    // The pictures are kept only when ZF_MENU_SHOTS names a folder.
    zftest::KeepPicture(plain, "ZF_MENU_SHOTS", "profiles_list");
    zftest::KeepPicture(dimmed, "ZF_MENU_SHOTS", "profiles_delete_question");
    // A corner no control covers: the background, then dimmed by about a quarter.
    const uint32_t before = zftest::PixelAt(plain.get(), 10, 10);
    const uint32_t after = zftest::PixelAt(dimmed.get(), 10, 10);
    // The low byte of each pixel is taken as blue.
    const int blue_before = int(before & 0xFF), blue_after = int(after & 0xFF);
    // Dimming by 64 of 255 scales a channel by 191/255: a blue of 200 is expected near 149, within
    // 4.
    EXPECT_NEAR(blue_after, blue_before * (255 - 64) / 255, 4);

    // NO through OnClick. Once redrawn, the corner matches the plain picture exactly, and all
    // three profiles remain.
    dialog.GetDeleteConfirmation().OnClick(dialog.GetDeleteConfirmation().GetControl("ID_NO").get());
    const zftest::SurfacePtr back = zftest::DrawDialog(dialog, 90, background);
    ASSERT_TRUE(back);
    EXPECT_EQ(zftest::PixelAt(back.get(), 10, 10), before);
    EXPECT_EQ(g_Profiles.GetProfiles().size(), 3u);
}

} // namespace

namespace {

TEST_F(Profiles, DeletingTheLastProfileLeavesOnlyAddAndTheNewOneBecomesTheUser)
{
    Given({"Ann"}, "Ann", 2);
    Open();
    Click(dialog, dialog, "ID_DELETE");
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.GetDeleteConfirmation().IsShown(); }));
    Click(dialog, dialog.GetDeleteConfirmation(), "ID_YES");
    ASSERT_TRUE(RunUntil(dialog, [&] { return !dialog.GetDeleteConfirmation().IsVisible(); }));
    // Deleting Ann leaves no profile, no active one and an empty file, and OK, BACK and Escape are
    // all shut.
    EXPECT_TRUE(dialog.GetNames().empty());
    EXPECT_FALSE(g_Profiles.HasActive());
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_FALSE(dialog.CanClose());
    EXPECT_FALSE(dialog.GetControl("ID_BACK")->IsEnabled());
    EXPECT_FALSE(dialog.GetControl("ID_OK")->IsEnabled());

    // Add is the way out: the new Ben is chosen, and the switch makes him the user.
    Click(dialog, dialog, "ID_ADD");
    ASSERT_TRUE(RunUntil(dialog, [&] { return dialog.GetCreateDialog().IsShown(); }));
    Type(dialog, "Ben");
    Click(dialog, dialog.GetCreateDialog(), "ID_OK");
    EXPECT_EQ(Result(dialog), prChosen);
    SelectActiveProfile(g_User);
    EXPECT_EQ(g_User.GetName(), "Ben");
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Ben"});
}

TEST_F(Profiles, ALayoutWithoutTheListFailsWhenLoaded)
{
    ASSERT_TRUE(ready);
    const std::string text = R"(<Dialogs><ProfilesDialog><Control type="BUTTON" id="ID_OK"/></ProfilesDialog>
      <ProfileCreateDialog/><FalseUserNameDialog/><ProfileDeleteConfirmationDialog/></Dialogs>)";
    CXMLFile file;
    ASSERT_TRUE(file.LoadXml(std::vector<uint8_t>(text.begin(), text.end())));
    zftest::LogWatch log;
    // A ProfilesDialog with no list makes Load throw and log the missing control.
    EXPECT_THROW(dialog.Load(file.SelectSingleNode("//Dialogs")), std::runtime_error);
    EXPECT_TRUE(log.Has("Error: control 'ID_PROF_LIST' not found in dialog!")) << log.Text();

    // A missing child node is told and the load reports it.
    const std::string partial = R"(<Dialogs><ProfilesDialog><Control type="LISTBOX" id="ID_PROF_LIST"/></ProfilesDialog>
      <ProfileCreateDialog/></Dialogs>)";
    CXMLFile second;
    ASSERT_TRUE(second.LoadXml(std::vector<uint8_t>(partial.begin(), partial.end())));
    CProfilesDialog other;
    // Without the FalseUserNameDialog node, Load returns false instead of throwing.
    EXPECT_FALSE(other.Load(second.SelectSingleNode("//Dialogs")));
    EXPECT_TRUE(log.Has("Error: dialog node 'FalseUserNameDialog' not found!")) << log.Text();
}

} // namespace
