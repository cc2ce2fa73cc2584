/*
 * Runs the profile dialogs of the main menu and switches the live user between profiles.
 * CProfilesDialog owns the name entry, the taken-name note and the delete question as children. It
 * processes them itself after its own step in OnAfterProcess, keeps which one is up in _mode, and
 * dims itself with _fader while one is open. Results travel upward: a child sets its result, the
 * list reads and resets it, and the list then sets prChosen or prBack for the menu. Profile
 * changes are written to g_Profiles at once. SelectActiveProfile and CreateFirstProfile then store
 * the old user's game and load the active profile into the user.
 */
#include "menu/menu_profiles.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "player/player_profiles.h"
#include "player/player_scenes.h"
#include "player/player_slot.h"
#include "player/player_user.h"

#include <stdexcept>

namespace {

// The parent dims itself to this alpha while a child dialog is up.
constexpr int kDimAlpha = 64;

// A child slides out when it can; one still sliding in, or a hide at once, takes it away at once
// (its parent no longer runs it, so it would never finish sliding).
void HideChild(CBaseDialog& child, bool immediate)
{
    if (!immediate && child.IsShown()) child.Hide();
    else child.HideImmediately();
}

// Stores the user's game in its profile and writes "Profiles.xml", while that profile exists.
void StoreUserWhileProfileExists(CUser& user)
{
    // An empty user has nothing to store, so nothing is written.
    if (user.Empty()) return;
    // Checked by name: a user whose profile was deleted in the list is left unsaved and not stored
    // under a name that no longer exists.
    if (!g_Profiles.HasProfile(user.GetName())) {
        GetLog().Message("Profile \"%s\" no longer exists: its game is not stored.", user.GetName().c_str());
        return;
    }
    // The game goes into the current-game slot first, and only then is the whole set written.
    user.SaveToProfile(kCurrentGameSlot);
    g_Profiles.Save();   // a failed write is logged; the game goes on with the profiles in memory
}

// The user is loaded from the active profile first, so that the scene refresh and sync that follow
// see the new profile's game.
void BecomeActiveProfile(CUser& user)
{
    user.LoadFromProfile(g_Profiles.GetProfile(g_Profiles.GetActiveName()), kCurrentGameSlot);
    RefreshUserInScenes(user);
    SyncScenesWithUser(user);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CCreateProfileDialog

std::shared_ptr<CMenuEdit> CCreateProfileDialog::Edit() const
{
    // Null when the layout lacks the edit or it is of another class; every caller checks for that.
    return std::dynamic_pointer_cast<CMenuEdit>(FindControl("ID_USER_NAME"));
}

void CCreateProfileDialog::ShowNote(bool show)
{
    if (const CBaseControlPtr note = FindControl("ID_NAME_NOTE")) note->SetVisible(show);
}

// False also when the layout has no note.
bool CCreateProfileDialog::IsNoteShown() const
{
    const CBaseControlPtr note = FindControl("ID_NAME_NOTE");
    return note && note->IsVisible();
}

void CCreateProfileDialog::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    // Each opening starts empty: the edit is cleared and focused, the name and the refused text
    // are forgotten and the note is hidden, so nothing from an earlier opening carries over.
    if (const std::shared_ptr<CMenuEdit> edit = Edit()) {
        edit->Clear();
        edit->SetFocus(true);
    }
    _name.clear();
    _refused.clear();
    ShowNote(false);
}

bool CCreateProfileDialog::TakeName()
{
    const std::shared_ptr<CMenuEdit> edit = Edit();
    // Without an edit the name is empty.
    _name = edit ? edit->GetText() : std::string();
    // Spaces alone are no name: the note says so until the name changes.
    if (IsValidProfileName(_name)) return true;
    // The refused text is kept so that OnProcessed can hide the note once the player changes the
    // text.
    _refused = _name;
    ShowNote(true);
    return false;
}

void CCreateProfileDialog::OnClick(CBaseControl* control)
{
    if (!IsShown() || !control) return;
    if (control->GetId() == "ID_BACK") {
        // Back drops any name, so GetName reads empty after cprBack.
        _name.clear();
        SetResult(cprBack);
    } else if (control->GetId() == "ID_OK") {
        // A blank name sets no result: the dialog stays open with the note shown.
        if (TakeName()) SetResult(cprName);
    }
}

void CCreateProfileDialog::OnProcessed()
{
    CSlideableBaseDialog::OnProcessed();
    if (!IsShown()) return;
    const std::shared_ptr<CMenuEdit> edit = Edit();
    // The note goes as soon as the text differs from the refused one. For example, after "  " is
    // refused, typing "A" hides the note on the next step.
    if (edit && IsNoteShown() && edit->GetText() != _refused) ShowNote(false);
    if (!edit || edit->IsFocused()) return;
    // Enter took the focus away: a name is taken once, a blank one is not; either way the caret
    // comes back, so that the result is not raised again on every frame.
    if (TakeName()) SetResult(cprName);
    edit->SetFocus(true);
}

// ---------------------------------------------------------------------------------------------
// CFailCreateProfileDialog

void CFailCreateProfileDialog::OnClick(CBaseControl* control)
{
    if (IsShown() && control && control->GetId() == "ID_OK") SetResult(fcprOk);
}

// ---------------------------------------------------------------------------------------------
// CProfilesDialog

bool CProfilesDialog::Load(const CXMLNode& root)
{
    // Loading goes on after a failed part, so that every missing node is logged in one run; loaded
    // only records whether any part failed.
    bool loaded = CSlideableBaseDialog::Load(root.SelectSingleNode("ProfilesDialog"));
    // The list is what the dialog is about: a layout without it fails here, not when it opens.
    if (loaded) GetControl<CMenuListBox>("ID_PROF_LIST");
    else GetLog().Error("Error: dialog node '%s' not found!", "ProfilesDialog");
    // Each child is loaded from its own node under the same root.
    const struct {
        CSlideableBaseDialog& dialog;
        const char* node;
    } children[] = {{_create, "ProfileCreateDialog"},
                    {_false_name, "FalseUserNameDialog"},
                    {_confirm, "ProfileDeleteConfirmationDialog"}};
    for (const auto& child : children) {
        if (!child.dialog.Load(root.SelectSingleNode(child.node))) {
            GetLog().Error("Error: dialog node '%s' not found!", child.node);
            loaded = false;
        }
    }
    // After the children, the dim fader is set up, and the list, the selection and the mode are
    // reset, so a reload starts with no child up.
    _fader.Init(4);
    _names.clear();
    _selected = 0;
    _mode = pmNone;
    return loaded;
}

void CProfilesDialog::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    // Children left from an earlier opening are taken away at once, before Refresh fills the list.
    _create.HideImmediately();
    _false_name.HideImmediately();
    _confirm.HideImmediately();
    Refresh();
    // The list starts undimmed (alpha 0), provided the fader has a sprite.
    if (_fader.GetSprite()) _fader.StartFadeIn(0, 0);
    _mode = pmNone;
}

void CProfilesDialog::OnHide(bool immediate)
{
    CSlideableBaseDialog::OnHide(immediate);
    HideChild(_create, immediate);
    HideChild(_false_name, immediate);
    HideChild(_confirm, immediate);
}

void CProfilesDialog::Choose(const std::string& name)
{
    // SetActive fails for a name g_Profiles does not have; then no result is set and the dialog
    // stays open.
    if (!g_Profiles.SetActive(name)) {
        GetLog().Error("Error: profile \"%s\" not found!", name.c_str());
        return;
    }
    SetResult(prChosen);
}

void CProfilesDialog::OnClick(CBaseControl* control)
{
    if (!IsShown() || !control) return;
    const std::string& id = control->GetId();
    if (id == "ID_BACK") {
        // Back does nothing while the list is empty, so the dialog is not left without a profile.
        if (!_names.empty()) SetResult(prBack);
    } else if (id == "ID_OK") {
        // HasRow is false while _selected points one past the list, which is what OnSelect stores
        // for "no row".
        if (HasRow()) Choose(g_Profiles.GetProfileName(int(_selected)));
    } else if (id == "ID_ADD") {
        OpenChild(_create, pmCreate);
    } else if (id == "ID_DELETE") {
        if (HasRow()) OpenChild(_confirm, pmDelete);
    }
}

void CProfilesDialog::OnSelect(CBaseControl* control, int index)
{
    if (!control || control->GetId() != "ID_PROF_LIST") return;
    // A negative index (no row) is stored as the list's size, one past the end, so HasRow turns
    // false. For example, with 3 names, -1 becomes 3.
    _selected = index < 0 ? unsigned(_names.size()) : unsigned(index);
    if (const CBaseControlPtr ok = FindControl("ID_OK")) ok->SetEnabled(HasRow());
}

void CProfilesDialog::OnItemActivate(CBaseControl* control, int index)
{
    if (!IsShown() || !control || control->GetId() != "ID_PROF_LIST") return;
    if (index < 0 || size_t(index) >= _names.size()) return;
    Choose(g_Profiles.GetProfileName(index));
}

void CProfilesDialog::OpenChild(CBaseDialog& child, int mode)
{
    // The list dims to kDimAlpha and stops being modal, so the child takes the input. The mode
    // then tells OnAfterProcess which child's result to read.
    _fader.FadeOutTo(kDimAlpha);
    SetModal(false);
    child.ShowModal();
    _mode = mode;
}

void CProfilesDialog::CloseChild(CBaseDialog& child)
{
    // This reverses OpenChild: the list undims, the child slides out, the list takes the input
    // again, and no child's result is read any longer.
    _fader.FadeInTo(0);
    child.Hide();
    SetModal(true);
    _mode = pmNone;
}

void CProfilesDialog::OnAfterProcess()
{
    // The dim layer is drawn before the children are processed, so each child appears over the
    // dimmed list.
    _fader.Draw();
    _create.Process();
    _false_name.Process();
    _confirm.Process();

    switch (_mode) {
    case pmCreate: {
        // The result is read and reset on every step, so each result is acted on once.
        const int result = _create.GetResult();
        _create.SetResult(0);
        if (result == cprName) {
            const std::string& name = _create.GetName();
            // AddProfile fails for a name that is taken or not allowed; the player then gets the
            // note in place of the entry.
            if (g_Profiles.AddProfile(name)) {
                g_Profiles.SetActive(name);
                // The new profile is kept at once, not only with the next game saved.
                g_Profiles.Save();
                Refresh();
                _fader.FadeInTo(0);
                _create.Hide();
                _mode = pmNone;
                // A new profile closes the whole dialog with prChosen and does not go back to the
                // list.
                SetResult(prChosen);
            } else {
                GetLog().Message("Profile name \"%s\" is taken or not allowed.", name.c_str());
                _create.Hide();
                _false_name.ShowModal();
                _mode = pmFalseName;
            }
        } else if (result == cprBack) {
            CloseChild(_create);
        }
        break;
    }
    // Only an Ok result is reset here; the note stays up until it comes.
    case pmFalseName:
        if (_false_name.GetResult() == fcprOk) {
            _false_name.SetResult(0);
            _false_name.Hide();
            _create.ShowModal();   // with the edit cleared
            _mode = pmCreate;
        }
        break;
    case pmDelete: {
        const int result = _confirm.GetResult();
        _confirm.SetResult(0);
        if (result == crYes) {
            // The name is taken before the deletion, while _selected still points at it.
            const std::string name = g_Profiles.GetProfileName(int(_selected));
            // Deleting the active profile makes the first remaining one active.
            if (g_Profiles.DeleteProfile(name)) g_Profiles.Save();
            // Refresh reads the names again and selects whichever profile is now active.
            Refresh();
            CloseChild(_confirm);
        } else if (result == crNo) {
            CloseChild(_confirm);
        }
        break;
    }
    default:
        break;
    }
}

void CProfilesDialog::ClearControls()
{
    CSlideableBaseDialog::ClearControls();
    _create.ClearControls();
    _false_name.ClearControls();
    _confirm.ClearControls();
    _names.clear();
    _selected = 0;
}

bool CProfilesDialog::CanClose() const
{
    if (_names.empty()) return false;
    switch (_mode) {
    case pmNone:
        // In pmNone a child that is still visible is one sliding out, so closing waits for it to
        // finish.
        return !_create.IsVisible() && !_false_name.IsVisible() && !_confirm.IsVisible();
    case pmCreate:
        // With a child up, closing waits until that child is fully shown, not while it slides in.
        return _create.IsShown();
    case pmFalseName:
        return _false_name.IsShown();
    case pmDelete:
        return _confirm.IsShown();
    default:
        return true;
    }
}

void CProfilesDialog::Refresh()
{
    g_Profiles.GetNames(_names);
    const std::shared_ptr<CMenuListBox> list = GetControl<CMenuListBox>("ID_PROF_LIST");
    std::vector<CMenuListBox::Item> items;
    items.reserve(_names.size());
    for (const std::string& name : _names) items.push_back(CMenuListBox::Item{name, false});
    list->SetItems(items);
    // The list's own selection is the start; if the active profile is among the names, it takes
    // that place.
    _selected = _names.empty() ? 0u : unsigned(list->GetSelected());
    for (size_t i = 0; i < _names.size(); ++i) {
        if (_names[i] == g_Profiles.GetActiveName()) {
            list->SelectItem(int(i));   // reports the row through OnSelect
            _selected = unsigned(i);
            break;
        }
    }
    const bool any = !_names.empty();
    for (const char* id : {"ID_BACK", "ID_OK"})
        if (const CBaseControlPtr button = FindControl(id)) button->SetEnabled(any);
}

// ---------------------------------------------------------------------------------------------
// The switch of the live user

void SelectActiveProfile(CUser& user)
{
    VERIFY(g_Profiles.HasActive());
    // When the user already is the active profile, nothing is stored or reloaded, so closing the
    // list without a change leaves the game as it is.
    if (user.GetName() == g_Profiles.GetActiveName()) return;
    StoreUserWhileProfileExists(user);
    BecomeActiveProfile(user);
}

bool CreateFirstProfile(CUser& user, const std::string& name)
{
    // A profile stored under exactly that name is the one meant.
    const bool created = !g_Profiles.HasProfile(name);
    // A name that is already stored skips the validity check; only a new name must pass it.
    if (created && !IsValidProfileName(name)) {
        GetLog().Error("Error: \"%s\" cannot be a profile name.", name.c_str());
        return false;
    }
    // The old game is stored before the active profile changes, because afterwards the user would
    // be loaded from the new one.
    StoreUserWhileProfileExists(user);
    if (created) g_Profiles.AddProfile(name);
    g_Profiles.SetActive(name);
    // The file is written even when the profile already existed, since the active profile may have
    // changed.
    g_Profiles.Save();
    BecomeActiveProfile(user);
    return true;
}
