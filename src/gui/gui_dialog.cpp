/*
 * Runs the dialogs that hold every screen's controls, plus the sliding variant and the page
 * control built from them. A dialog loads its controls from "Control" children and indexes them by
 * id. Show, Hide and their immediate forms set the opening, closing, shown and modal bits. Each
 * frame, Process passes input to the controls only while the dialog is shown and modal, settles
 * the transition, then draws. The sliding dialog turns the opening and closing phases into a
 * world-transform slide, and the page control runs one of its page dialogs as its current page
 * each frame.
 */
#include "gui/gui_dialog.h"

#include "gui/gui_onscreen.h"

#include "engine/core/engine_core.h"
#include "engine/base/engine_log.h"
#include "engine/sound/engine_soundqueue.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace {
// Read by CSlideableBaseDialog::Load, so a later change only affects dialogs loaded after it.
int g_panel_slide_speed = 23;
}

int GetPanelSlideSpeed() { return g_panel_slide_speed; }

void SetPanelSlideSpeed(int speed)
{
    // A slide that moves less than a pixel a frame would never arrive.
    if (speed < 1) GetLog().Warning("Warning: panel slide speed %d raised to 1.", speed);
    // Zero or negative values become 1, e.g. -5 is stored as 1.
    g_panel_slide_speed = std::max(1, speed);
}

// ---------------------------------------------------------------------------------------------
// CBaseDialog

CBaseDialog::CBaseDialog() = default;

CBaseDialog::CBaseDialog(IEventHolder* receiver) : _receiver(receiver) {}

CBaseDialog::~CBaseDialog()
{
    // The controls are released before the render list is cleared.
    ClearControls();
    _render_list.Clear();
}

bool CBaseDialog::Load(const CXMLNode& node)
{
    _focused = -1;
    const bool loaded = LoadControls(node);
    // The state is cleared after loading, so a reloaded dialog always starts hidden and non-modal.
    _state = 0;
    return loaded;
}

bool CBaseDialog::LoadControls(const CXMLNode& node)
{
    if (!node.IsValid()) return false;
    // Controls are appended, so loading twice without ClearControls keeps the earlier controls
    // too.
    VERIFY_SOFT(_controls.empty());
    const CXMLNodeList list = node.SelectNodes("Control");
    for (int i = 0; i < list.GetLength(); ++i) {
        CBaseControlPtr control;
        try {
            control = CreateControl(this, GetReceiver(), list.GetItem(i));
        } catch (const std::exception& e) {
            // A control that cannot be built is left out; the rest of the dialog still works.
            GetLog().Error("Error: control %d of the dialog skipped (%s).", i, e.what());
            continue;
        }
        if (!control) continue;
        const std::string& id = control->GetId();
        // The first control with an id wins; controls without an id are kept but cannot be found
        // by name.
        if (!id.empty() && _names.count(id)) {
            GetLog().Error("Error: duplicate control id '%s' in dialog, the later one is skipped.", id.c_str());
            continue;
        }
        _controls.push_back(control);
        if (!id.empty()) _names[id] = control;
    }
    // True even if every control was skipped; false only for an invalid node.
    return true;
}

void CBaseDialog::ClearControls()
{
    _controls.clear();
    _names.clear();
    _focused = -1;
}

void CBaseDialog::Show()
{
    if (_state & (dsOpening | dsShown)) return;
    // Clearing dsClosing lets a show interrupt a close: a state of 8 (closing) becomes 4
    // (opening).
    _state = (_state | dsOpening) & ~uint32_t(dsClosing);
    OnShow(false);
}

void CBaseDialog::ShowModal()
{
    Show();
    SetModal(true);
    _result = 0;
    // No control starts focused, so the first MoveFocus(+1) lands on index 0 and MoveFocus(-1) on
    // the last control.
    _focused = -1;
}

void CBaseDialog::Hide()
{
    // A dialog still opening (not yet dsShown) is not hidden. Dropping dsModal stops input from
    // the next Process.
    if (!(_state & dsShown)) return;
    _state = (_state & ~uint32_t(dsShown | dsModal)) | dsClosing;
    OnHide(false);
}

void CBaseDialog::ShowImmediately()
{
    if (_state & dsShown) return;
    _state = (_state | dsShown) & ~uint32_t(dsOpening | dsClosing);
    OnShow(true);
}

void CBaseDialog::ShowModalImmediately()
{
    ShowImmediately();
    SetModal(true);
    _result = 0;
    _focused = -1;
}

void CBaseDialog::HideImmediately()
{
    if (!IsVisible()) return;
    // Clears every visibility bit at once, with no closing phase.
    _state &= ~uint32_t(dsOpening | dsClosing | dsShown | dsModal);
    OnHide(true);
}

void CBaseDialog::SetModal(bool modal) { SetStateBits(dsModal, modal); }

void CBaseDialog::FinishTransition()
{
    // Opening ends as shown and closing ends as hidden. The base UpdateTransition calls this every
    // frame, so a plain dialog finishes either phase within one frame.
    if (_state & dsOpening) _state = (_state & ~uint32_t(dsOpening)) | dsShown;
    else if (_state & dsClosing) _state &= ~uint32_t(dsClosing);
}

bool CBaseDialog::Process()
{
    if (!IsVisible()) return false;
    _render_list.BeginFrame();
    // A handler may hide the dialog, open a child or reload the controls: work on a copy and stop
    // handing out input as soon as the dialog no longer takes it. The copy holds the controls only
    // for this frame.
    std::vector<CBaseControlPtr> nested;
    // A Process reached from inside another keeps its own list, so the outer frame's list is not
    // overwritten mid-loop.
    std::vector<CBaseControlPtr>& controls = _processing ? nested : _frame_controls;
    controls.assign(_controls.begin(), _controls.end());
    // Clears the frame's list and restores _processing when Process leaves, even when a handler
    // throws.
    struct Release {
        std::vector<CBaseControlPtr>& list;
        bool& busy;
        const bool was;
        ~Release()
        {
            list.clear();
            busy = was;
        }
    } release {controls, _processing, _processing};
    _processing = true;
    auto takes_input = [this] { return (_state & dsShown) && (_state & dsModal); };
    if (takes_input()) {
        for (const CBaseControlPtr& c : controls) {
            // Rechecked before each control, because an earlier control's handler may have hidden
            // the dialog or made it non-modal.
            if (!takes_input()) break;
            if (c->IsVisible() && c->IsEnabled()) c->ProcessInput();
        }
        OnProcessInput();
        _had_input = true;
    } else if (_had_input) {
        // Input stopped reaching the controls: presses in progress end without a click.
        for (const CBaseControlPtr& c : controls) c->CancelInput();
        _had_input = false;
    }
    OnProcessed();
    UpdateTransition();
    // UpdateTransition may just have finished a close, so the dialog is checked again and not
    // drawn in that frame.
    if (IsVisible()) {
        if (!(_state & dsRenderListHidden)) {
            _render_list.Draw();
            for (const CBaseControlPtr& c : controls) c->Update();
            // What the dialog shows, for what is drawn over the frame (a notice) to keep clear of.
            for (const CBaseControlPtr& c : controls) NoteShownControl(*c);
        }
        OnDraw();
        OnDrawEnd();
    }
    OnAfterProcess();
    return true;
}

void CBaseDialog::OnKey(int key)
{
    if (key == VK_LEFT_CODE || key == VK_UP_CODE) MoveFocus(-1);
    else if (key == VK_RIGHT_CODE || key == VK_DOWN_CODE) MoveFocus(+1);
}

bool CBaseDialog::MoveFocus(int direction)
{
    VERIFY_SOFT(abs(direction) == 1);
    const int count = int(_controls.size());
    // Direction 0 or an empty dialog moves nothing and reports false.
    if (count == 0 || direction == 0) return false;
    int i = _focused;
    for (int tries = 0; tries < count; ++tries) {
        i += direction;
        // The index wraps both ways: with 3 controls and nothing focused (-1), direction -1 gives
        // -2, which becomes 2.
        if (i < 0) i = count - 1;
        else if (i >= count) i = 0;
        const CBaseControlPtr& c = _controls[size_t(i)];
        if (c->IsVisible() && c->IsEnabled() && c->CanFocus()) {
            // The control that had the focus lets it go, so that a later return focuses it again.
            if (_focused >= 0 && _focused < count) _controls[size_t(_focused)]->SetFocus(false);
            c->SetFocus(true);
            _focused = i;
            return true;
        }
        if (i == _focused) break;
    }
    return false;
}

bool CBaseDialog::IsMouseOver() const
{
    // Only a fully shown dialog reports the pointer; one that is opening or closing never does.
    if (!IsShown()) return false;
    return std::any_of(_controls.begin(), _controls.end(), [](const CBaseControlPtr& c) { return c->IsMouseOver(); });
}

CBaseControlPtr CBaseDialog::FindControl(const std::string& name) const
{
    const auto it = _names.find(name);
    return it == _names.end() ? nullptr : it->second;
}

CBaseControlPtr CBaseDialog::GetControl(const std::string& name) const
{
    CBaseControlPtr control = FindControl(name);
    if (!control) {
        GetLog().Error("Error: control '%s' not found in dialog!", name.c_str());
        // The caller must catch this; FindControl is the non-throwing lookup.
        throw std::runtime_error("Control not found");
    }
    return control;
}

void CBaseDialog::MoveBy(float dx, float dy)
{
    // Only the controls are moved; the render list is left where it is.
    for (const CBaseControlPtr& c : _controls) c->SetPosition(c->GetX() + dx, c->GetY() + dy);
}

bool CBaseDialog::GetBounds(float& min_x, float& min_y, float& max_x, float& max_y) const
{
    min_x = min_y = max_x = max_y = 0.0f;
    if (_controls.empty()) return false;
    // Sentinels that the first control always replaces.
    min_x = min_y = 1e30f;
    max_x = max_y = -1e30f;
    for (const CBaseControlPtr& c : _controls) {
        min_x = std::min(min_x, c->GetX());
        min_y = std::min(min_y, c->GetY());
        max_x = std::max(max_x, c->GetX() + c->GetWidth());
        max_y = std::max(max_y, c->GetY() + c->GetHeight());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// CSlideableBaseDialog

bool CSlideableBaseDialog::Load(const CXMLNode& node)
{
    const bool loaded = CBaseDialog::Load(node);
    // Without an engine core the screen is taken to be 600 pixels high.
    const float height = g_EngineCore ? float(g_EngineCore->GetScreenHeight()) : 600.0f;
    _motion = CSlideMotion();
    // The away point stays at its default of zero, so an animated show slides from one screen
    // height above the rest point.
    _motion.rest_y = height;
    _motion.speed = float(GetPanelSlideSpeed());
    // The same sound is used for opening and closing until SetSounds or a derived dialog changes
    // it.
    SetSounds("int_panel_open", "int_panel_open");
    return loaded;
}

void CSlideableBaseDialog::SetSounds(const std::string& open, const std::string& close)
{
    _open_sound = open;
    _close_sound = close;
}

void CSlideableBaseDialog::SetSlide(float away_x, float away_y, float rest_x, float rest_y, float speed)
{
    _motion.away_x = away_x;
    _motion.away_y = away_y;
    _motion.rest_x = rest_x;
    _motion.rest_y = rest_y;
    _motion.speed = speed;
}

void CSlideableBaseDialog::OnShow(bool immediate)
{
    if (immediate) return;
    // Queued by OnProcessed in the next Process rather than played here.
    _pending_sound = _open_sound;
    _motion.x = _motion.away_x;
    _motion.y = _motion.away_y;
    _motion.target_x = _motion.rest_x;
    _motion.target_y = _motion.rest_y;
    _motion.moving = true;
}

void CSlideableBaseDialog::OnHide(bool immediate)
{
    if (immediate) {
        // HideImmediately has already cleared the state bits; this only stops any slide in
        // progress.
        _motion.moving = false;
        return;
    }
    _pending_sound = _close_sound;
    _motion.x = _motion.rest_x;
    _motion.y = _motion.rest_y;
    _motion.target_x = _motion.away_x;
    _motion.target_y = _motion.away_y;
    _motion.moving = true;
}

void CSlideableBaseDialog::OnProcessed()
{
    if (_pending_sound.empty()) return;
    g_SoundQueue.QueueSound(_pending_sound);
    _pending_sound.clear();
}

void CSlideableBaseDialog::UpdateTransition()
{
    if (!_motion.moving) {
        // A slide ends in OnDrawEnd, so the opening or closing bit is settled here in the next
        // frame.
        FinishTransition();
        return;
    }
    if (!g_EngineCore) return;
    float cx = 0.0f, cy = 0.0f;
    g_EngineCore->GetScreenCenter(cx, cy);
    // Drawing is offset from the rest point: with rest_y 600 and y 0, everything is drawn 600
    // pixels higher, while the controls' own positions stay unchanged.
    g_EngineCore->SetWorldTransform(0.0f, _motion.x - _motion.rest_x - cx, _motion.y - _motion.rest_y - cy);
}

void CSlideableBaseDialog::OnDrawEnd()
{
    if (!_motion.moving) return;
    if (g_EngineCore) {
        float cx = 0.0f, cy = 0.0f;
        g_EngineCore->GetScreenCenter(cx, cy);
        // Puts the transform back to the plain centre offset after the dialog has drawn.
        g_EngineCore->SetWorldTransform(0.0f, -cx, -cy);
    }
    const float dx = _motion.target_x - _motion.x, dy = _motion.target_y - _motion.y;
    const float remaining = std::sqrt(dx * dx + dy * dy);
    // Steps speed pixels along the straight line to the target. With 50 pixels left and speed 23,
    // it moves 23. Once the distance left is no more than speed, the slide stops without a final
    // step.
    if (_motion.speed < remaining) {
        _motion.x += dx / remaining * _motion.speed;
        _motion.y += dy / remaining * _motion.speed;
    } else {
        _motion.moving = false;
    }
}

// ---------------------------------------------------------------------------------------------
// CMenuPageControl

CMenuPageControl::CMenuPageControl(IControlHolder* container, IEventHolder* events) : CBaseControl(container, events) {}

CMenuPageControl::~CMenuPageControl() = default;

bool CMenuPageControl::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    _pages.clear();
    const CXMLNodeList list = node.SelectNodes("Page");
    for (int i = 0; i < list.GetLength(); ++i) {
        // Every page sends its controls' events to the page control's own receiver.
        auto page = std::make_shared<CBaseDialog>(_events);
        page->Load(list.GetItem(i));
        _pages.push_back(Page{page, nullptr});
    }
    _current = 0;
    return true;
}

// Only records that the owner handed input this frame; Update acts on it.
void CMenuPageControl::ProcessInput() { _input_this_frame = true; }

void CMenuPageControl::Update()
{
    // The page takes input only in the frames in which its owner hands input to the page control.
    const bool input = _input_this_frame;
    // Reset every frame, so the page is modal only in frames where ProcessInput was called first.
    _input_this_frame = false;
    if (!_visible || _current >= _pages.size()) return;
    CBaseDialog& page = *_pages[_current].page;
    // The current page is always shown at once, with no transition.
    if (!page.IsShown()) page.ShowImmediately();
    page.SetModal(input && _enabled);
    page.Process();
}

bool CMenuPageControl::IsMouseOver() const
{
    return _current < _pages.size() && _pages[_current].page->IsMouseOver();
}

// Converted to a delta so that every page's controls move along with the control.
void CMenuPageControl::SetPosition(float x, float y) { Move(x - _x, y - _y); }

void CMenuPageControl::Move(float dx, float dy)
{
    CBaseControl::Move(dx, dy);
    for (const Page& p : _pages) p.page->MoveBy(dx, dy);
}

void CMenuPageControl::SetPage(size_t index)
{
    // Choosing the current page again does nothing, so its panel animation is not restarted.
    if (index == _current) return;
    if (index >= _pages.size()) {
        GetLog().Error("Error: invalid page index: %d! Pages total = %d", int(index), int(_pages.size()));
        return;
    }
    _current = index;
    // Only a page holding a CMenuPanel with id ID_PANEL gets its animation restarted and the
    // focus.
    if (auto panel = std::dynamic_pointer_cast<CMenuPanel>(_pages[index].page->FindControl("ID_PANEL"))) {
        panel->RestartAnimation();
        panel->SetFocus(true);
    }
}

void CMenuPageControl::OnClick(CBaseControl* control)
{
    // Pages without a tab are skipped; a click on a tab switches to the page it belongs to.
    for (size_t i = 0; i < _pages.size(); ++i)
        if (_pages[i].tab && _pages[i].tab.get() == control) SetPage(i);
}
