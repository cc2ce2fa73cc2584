// The controls' base, the push control, the simple button, the label, the image, the panel and
// the factory that makes every kind of control from its layout node.
#include "gui/gui_controls.h"

#include "gui/gui_fittext.h"

#include "engine/core/engine_input.h"
#include "engine/base/engine_log.h"
#include "engine/sound/engine_sound.h"
#include "engine/base/engine_xml.h"
#include "gui/gui_dialog.h"

#include <algorithm>
#include <cmath>

void PlayControlSound(const std::string& alias)
{
    if (!alias.empty() && g_SoundKeeper) g_SoundKeeper->PlaySample(alias);
}

// ---------------------------------------------------------------------------------------------
// CBaseControl

CBaseControl::CBaseControl(IControlHolder* container, IEventHolder* events) : _container(container), _events(events) {}

CBaseControl::~CBaseControl() = default;

void CBaseControl::OnMouseEnter()
{
    if (_events) _events->OnMouseEnter(this);
}

void CBaseControl::OnMouseLeave()
{
    if (_events) _events->OnMouseLeave(this);
}

// Load goes through the virtual SetEnabled and SetVisible, so subclasses react to the node's
// flags. Both flags start false, so a node that sets "enabled" or "visible" to false changes
// nothing: the override gets false back and skips its own work.
bool CBaseControl::Load(const CXMLNode& node)
{
    _id = node.GetAttribute("id");
    // Held to what the screen can show: a size up to the screen's, a place within one screen of it.
    // (A control far beyond any screen made every sum of its place and size overflow, and one drawn
    // over a huge area made the renderer stretch it through a picture of that size.)
    _height = float(GetLayoutPixels(node, "height", 0, 0, kLayoutScreenHeight));
    _width = float(GetLayoutPixels(node, "width", 0, 0, kLayoutScreenWidth));
    _x = float(GetLayoutPixels(node, "left", 0, -kLayoutScreenWidth, kLayoutScreenWidth));
    _y = float(GetLayoutPixels(node, "top", 0, -kLayoutScreenHeight, kLayoutScreenHeight));
    // With the default true this is a change from false, so APushControl picks its visual state
    // here and CMenuImage does not make a gray copy.
    SetEnabled(node.GetBoolAttribute("enabled", true));
    SetVisible(node.GetBoolAttribute("visible", true));
    return true;
}

// Overrides call this first and stop on false, so their own work runs only on a real change.
bool CBaseControl::SetVisible(bool visible)
{
    if (_visible == visible) return false;
    _visible = visible;
    return true;
}

bool CBaseControl::SetEnabled(bool enabled)
{
    if (_enabled == enabled) return false;
    _enabled = enabled;
    return true;
}

// Unfocusing is always allowed; only focusing a hidden or disabled control is refused.
bool CBaseControl::SetFocus(bool focus)
{
    if (focus && (!_enabled || !_visible)) return false;
    if (_focused == focus) return false;
    _focused = focus;
    return true;
}

void CBaseControl::SetPosition(float x, float y)
{
    _x = x;
    _y = y;
    UpdatePosition();
}

void CBaseControl::Move(float dx, float dy)
{
    _x += dx;
    _y += dy;
    UpdatePosition();
}

// Without a mouse nothing is hovered. The offset is truncated toward zero, so with _x 100 and
// width 50 the pointer hits at x 101 to 149: at 100 dx is 0, and at 150 dx is 50, which is not
// below the width.
bool CBaseControl::IsInRect() const
{
    if (!g_Mouse) return false;
    const int dx = static_cast<int>(float(g_Mouse->GetX()) - _x);
    const int dy = static_cast<int>(float(g_Mouse->GetY()) - _y);
    return dx >= 1 && float(dx) < _width && dy >= 1 && float(dy) < _height;
}

bool CBaseControl::IsMouseOver() const { return IsInRect(); }

// Clears press and hover without raising leave or release events.
void CBaseControl::CancelInput()
{
    _pressed = false;
    _hovered = false;
}

// ---------------------------------------------------------------------------------------------
// APushControl

APushControl::APushControl(IControlHolder* container, IEventHolder* events, int key_code, bool with_visual_state)
    : CBaseControl(container, events), _key_code(key_code), _with_visual_state(with_visual_state)
{
}

// Controls built without a visual state keep vsNone whatever happens.
void APushControl::ChangeState(int state)
{
    if (_with_visual_state) SetVisualState(state);
}

// Only the source recorded at the press is polled, so letting go of another input does not end the
// press; psNone is never down.
bool APushControl::IsSourceDown(int source) const
{
    switch (source) {
    case psMouse: return g_Mouse && g_Mouse->IsButtonDown(0);
    case psKeyboard: return g_Keyboard && g_Keyboard->IsKeyDown(_key_code);
    case psJoystick: return g_Joystick && g_Joystick->CheckButton(10);
    default: return false;
    }
}

// Hover changes are handled before presses. Leaving the control drops a press without release or
// click, so dragging off a button cancels it.
void APushControl::ProcessInput()
{
    const bool over = IsMouseOver();
    if (over && !_hovered) {
        _hovered = true;
        ChangeState(vsHover);
        AfterHoverChange();
        // Runs after the look has switched to hover and before the receiver's OnMouseEnter.
        BeforeMouseEnter();
        OnMouseEnter();
    } else if (!over && _hovered) {
        _hovered = false;
        _pressed = false;
        _press_source = psNone;
        ChangeState(vsNormal);
        AfterHoverChange();
        OnMouseLeave();
    }
    if (!_hovered) return;

    if (!_pressed) {
        // A mouse press starts only with the button going down over the control: a drag that
        // began elsewhere (a chain on the field) does not press what it ends on.
        const bool mouse = g_Mouse && g_Mouse->IsButtonPressed(0);
        // Keys count while held rather than on going down, so a key held when the pointer arrives
        // presses at once.
        const bool key = g_Keyboard && g_Keyboard->IsKeyDown(_key_code);
        const bool joystick = _with_visual_state && g_Joystick && g_Joystick->CheckButton(10);
        if (mouse || key || joystick) {
            _pressed = true;
            // The key wins over the mouse, and the mouse over the joystick. With the mouse and key
            // going down in the same frame the source is psKeyboard, and only letting go of the
            // key ends the press.
            _press_source = key ? psKeyboard : mouse ? psMouse : psJoystick;
            ChangeState(vsPressed);
            BeforePress();
            Press();
        }
    } else if (!IsSourceDown(_press_source)) {
        // Release and click come only while still hovered. BeforeRelease runs before the
        // receivers, so a check box has already toggled when OnRelease and OnClick arrive.
        _pressed = false;
        _press_source = psNone;
        ChangeState(vsHover);
        BeforeRelease();
        Release();
        Click();
    }
}

// Disabling drops a press silently but keeps the hover, so re-enabling under the pointer shows
// vsHover.
bool APushControl::SetEnabled(bool enabled)
{
    if (!CBaseControl::SetEnabled(enabled)) return false;
    if (!enabled) {
        _pressed = false;
        _press_source = psNone;
    }
    ChangeState(!enabled ? vsDisabled : _hovered ? vsHover : vsNormal);
    return true;
}

// Hiding ends a press but leaves the hover and the visual state as they were.
bool APushControl::SetVisible(bool visible)
{
    if (!CBaseControl::SetVisible(visible)) return false;
    if (!visible) {
        _pressed = false;
        _press_source = psNone;
    }
    return true;
}

bool APushControl::SetFocus(bool focus)
{
    if (!CBaseControl::SetFocus(focus)) return false;
    // Focus moves the pointer to the control's centre so the hit test sees it as over; x 100 with
    // width 50 puts the pointer at 125.
    if (focus && g_Mouse) g_Mouse->SetPosition(int(_x + _width * 0.5f), int(_y + _height * 0.5f));
    return true;
}

// Only a hovered, enabled control returns to vsNormal; a disabled one keeps vsDisabled.
void APushControl::CancelInput()
{
    const bool was_hovered = _hovered;
    CBaseControl::CancelInput();
    _press_source = psNone;
    if (was_hovered && _enabled) {
        ChangeState(vsNormal);
        AfterHoverChange();
    }
}

// Subclasses may override these; the base only forwards to the receiver, if there is one.
void APushControl::Press()
{
    if (_events) _events->OnPress(this);
}

void APushControl::Release()
{
    if (_events) _events->OnRelease(this);
}

void APushControl::Click()
{
    if (_events) _events->OnClick(this);
}

// ---------------------------------------------------------------------------------------------
// CSimpleButton

CSimpleButton::CSimpleButton(IControlHolder* container, IEventHolder* events)
    : APushControl(container, events, DIK_RETURN, true), _renderer(std::make_shared<CRenderer>())
{
}

// The normal sprite's renderer is adopted when it has one; otherwise the button keeps its current
// renderer. Every sprite is detached, and the current state is then applied again.
void CSimpleButton::SetSprites(const CSpritePtr& normal, const CSpritePtr& hover, const CSpritePtr& pressed,
                               const CSpritePtr& disabled)
{
    if (_shown) _shown->DetachRenderer();
    _sprites = {normal, hover, pressed, disabled};
    if (normal && normal->GetRenderer()) _renderer = normal->GetRenderer();
    for (const CSpritePtr& s : _sprites)
        if (s) s->DetachRenderer();
    _shown.reset();
    const int state = _visual_state;
    // Resetting to vsNone keeps SetVisualState from returning early; a button that never had a
    // state starts at vsNormal.
    _visual_state = vsNone;
    SetVisualState(state == vsNone ? vsNormal : state);
}

// Only the shown sprite is attached to the shared renderer, so Update draws one sprite.
void CSimpleButton::SetVisualState(int state)
{
    if (state == _visual_state && _shown) return;
    _visual_state = state;
    if (_shown) _shown->DetachRenderer();
    // State n takes sprite n - 1 (vsPressed 3 takes the third). An out-of-range state or a missing
    // sprite falls back to the normal one.
    CSpritePtr next = (state >= vsNormal && state <= vsDisabled) ? _sprites[size_t(state - 1)] : nullptr;
    if (!next) next = _sprites[0];
    _shown = next;
    if (_shown) _shown->SetRenderer(_renderer);
}

void CSimpleButton::UpdatePosition()
{
    // All four sprites follow the button, so a later state switch needs no repositioning.
    for (const CSpritePtr& s : _sprites)
        if (s) s->SetPosition(_x, _y);
}

void CSimpleButton::Update()
{
    if (_visible && _shown && _renderer) _renderer->Draw();
}

// ---------------------------------------------------------------------------------------------
// CMenuLabel

bool CMenuLabel::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    _label.SetLabel(node.GetAttribute("caption"));
    // A negative "max_width" becomes 0, which turns fitting off. The full height is read once,
    // from the label's style after the caption is set.
    _max_width = float(std::max(0, node.GetIntAttribute("max_width", 0)));
    _full_height = _label.GetLabel().style.height;
    UpdatePosition();
    return true;
}

void CMenuLabel::SetParam(const CParamValue& value)
{
    _label.SetParam(value);
    Fit();
}

void CMenuLabel::SetParams(const CParamValue& first, const CParamValue& second)
{
    _label.SetParams(first, second);
    Fit();
}

// The fitted label is centred vertically in its full height. Full 30 and fitted 21 give floor(4.5)
// = 4, so it is drawn 4 pixels lower.
void CMenuLabel::Fit()
{
    if (_max_width <= 0.0f) return;
    const float height = FitLabelToWidth(_label, _full_height, _max_width);
    _label.SetPosition(_x, _y + std::floor((_full_height - height) / 2.0f));
}

void CMenuLabel::UpdatePosition()
{
    // Fit runs after the plain placement and may move the label down again.
    _label.SetPosition(_x, _y);
    Fit();
}

void CMenuLabel::Update()
{
    if (_visible) _label.Draw();
}

// ---------------------------------------------------------------------------------------------
// CMenuImage

template <class F>
void CMenuImage::ForBoth(F f)
{
    // The gray copy, when one exists, gets every change the main sprite gets, so both stay alike.
    f(_sprite);
    if (_gray) f(*_gray);
}

bool CMenuImage::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    GraphicsDesc desc;
    ReadGraphics(node, desc);
    // Without a texture the image keeps no picture and draws nothing.
    if (desc.texture.empty()) return true;
    desc.width = int(_width);
    desc.height = int(_height);
    SetImage(desc);
    const float px = node.GetFloatAttribute("rotate_pt_x", 0.0f);
    const float py = node.GetFloatAttribute("rotate_pt_y", 0.0f);
    const float angle = node.GetFloatAttribute("angle", 0.0f);
    // This runs after SetImage, so a gray copy made there for a disabled control also gets the
    // pivot and angle.
    ForBoth([&](CSprite& s) {
        s.SetPivot(px, py);
        s.SetAngle(angle);
    });
    return true;
}

// The gray copy is dropped and rebuilt from the new picture when the control is disabled.
void CMenuImage::SetImage(const GraphicsDesc& desc)
{
    _has_image = !desc.texture.empty();
    _gray.reset();
    _sprite.Init(_x, _y, desc);
    _sprite.SetVisible(_visible);
    if (!_enabled) MakeGrayCopy();
}

void CMenuImage::MakeGrayCopy()
{
    // Made at most once, and only over a picture; it takes the current visibility.
    if (_gray || !_has_image) return;
    _gray = std::make_shared<CSprite>(&_sprite, true);
    _gray->MakeGray();
    _gray->SetVisible(_visible);
}

void CMenuImage::UpdatePosition()
{
    ForBoth([&](CSprite& s) { s.SetPosition(_x, _y); });
}

bool CMenuImage::SetVisible(bool visible)
{
    if (!CBaseControl::SetVisible(visible)) return false;
    ForBoth([&](CSprite& s) { s.SetVisible(visible); });
    // Hiding clears only the press; the hover stays.
    if (!visible) _pressed = false;
    return true;
}

bool CMenuImage::SetEnabled(bool enabled)
{
    if (!CBaseControl::SetEnabled(enabled)) return false;
    if (!enabled) {
        _pressed = false;
        // Enabling again keeps the gray copy; Update simply draws the main sprite while enabled.
        MakeGrayCopy();
    }
    return true;
}

void CMenuImage::Update()
{
    if (!_has_image) return;
    if (_enabled || !_gray) _sprite.Draw();
    else _gray->Draw();
}

// IsInRect returns false without a mouse, so g_Mouse is set by the polygon test. That test uses
// the sprite being drawn.
bool CMenuImage::IsMouseOver() const
{
    if (!IsInRect()) return false;
    const CSprite& shown = (!_enabled && _gray) ? *_gray : _sprite;
    if (_has_image && shown.HasPolygon() && shown.IsPolygonEnabled())
        return shown.GetPolygon().IsPointInside(float(g_Mouse->GetX()), float(g_Mouse->GetY()));
    return true;
}

// Mouse only, with no OnPress. A press starts on the button going down while hovered, and letting
// go while still hovered sends OnRelease, then OnClick.
void CMenuImage::ProcessInput()
{
    const bool over = IsMouseOver();
    if (over && !_hovered) {
        _hovered = true;
        OnMouseEnter();
    } else if (!over && _hovered) {
        _hovered = false;
        _pressed = false;
        OnMouseLeave();
    }
    if (!_hovered) return;
    const bool down = g_Mouse && g_Mouse->IsButtonDown(0);
    if (!_pressed) {
        if (g_Mouse && g_Mouse->IsButtonPressed(0)) _pressed = true;
    } else if (!down) {
        _pressed = false;
        if (_events) {
            _events->OnRelease(this);
            _events->OnClick(this);
        }
    }
}

void CMenuImage::SetAlpha(uint32_t alpha)
{
    // Values above 255 are held there; 300 becomes 255.
    alpha = std::min<uint32_t>(alpha, 255);
    ForBoth([&](CSprite& s) { s.SetAlpha(alpha); });
}

void CMenuImage::StartAnimation()
{
    ForBoth([](CSprite& s) { s.PlayAnimation(0xFFFFFFFFu); });
}

void CMenuImage::StopAnimation()
{
    ForBoth([](CSprite& s) { s.PlayAnimation(0); });
}

void CMenuImage::ResetAnimation()
{
    ForBoth([](CSprite& s) { s.RestartAnimation(); });
}

void CMenuImage::FinishAnimation()
{
    ForBoth([](CSprite& s) { s.FinishAnimation(); });
}

// Reads the main sprite alone.
bool CMenuImage::IsAnimationPlaying() const { return _sprite.IsPlaying(); }

std::unique_ptr<CMenuImage> MakePicture(const char* texture, const FRect& rect)
{
    // No holder and no receiver: the picture stands outside any dialog.
    auto image = std::make_unique<CMenuImage>(nullptr, nullptr);
    image->SetSize(rect.Width(), rect.Height());
    image->SetPosition(rect.left, rect.top);
    // Both flags start false, so these are real changes; the image is shown and takes the normal
    // sprite.
    image->SetVisible(true);
    image->SetEnabled(true);
    GraphicsDesc desc;
    // A null texture becomes an empty one, which leaves the picture without an image.
    desc.texture = texture ? texture : "";
    desc.width = int(rect.Width());
    desc.height = int(rect.Height());
    desc.tex_rect[2] = rect.Width();
    desc.tex_rect[3] = rect.Height();
    image->SetImage(desc);
    // The whole texture, whatever its size.
    CSprite& sprite = image->GetSprite();
    const CTexturePtr tex = sprite.GetRenderer() ? sprite.GetRenderer()->GetTexture() : CTexturePtr();
    // Once the texture is loaded, its whole area is mapped onto the rectangle, so a 1024 x 768
    // texture in kScreenRect is scaled to 800 x 600.
    if (tex && tex->IsLoaded()) sprite.SetRects(rect, FRect{0.0f, 0.0f, float(tex->GetWidth()), float(tex->GetHeight())});
    return image;
}

// ---------------------------------------------------------------------------------------------
// CMenuPanel

CMenuPanel::~CMenuPanel() { _quads.DetachRenderer(); }

bool CMenuPanel::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    const int kind = node.GetIntAttribute("kind", 0);
    bool bad = false;
    // An unknown kind is logged, and the kind PickKind hands back is used anyway.
    const PanelKind& k = PickKind(CControlKinds::Instance().Panels(), kind, bad);
    if (bad) GetLog().Error("Error: invalid panel kind: %d!", kind);
    _skin = k.skin;
    _activate_sample = k.activate_sample;
    // The old renderer is detached first, so loading again does not draw through it; a skin
    // without a texture has no renderer and draws nothing.
    _quads.DetachRenderer();
    _renderer = _skin.texture.empty() ? nullptr : std::make_shared<CRenderer>(_skin.texture, false);
    if (_renderer) _quads.SetRenderer(_renderer);
    const FRect full{_x, _y, _x + _width, _y + _height};
    // Opening stages end with the full rectangle. The skin starts at the first stage, and Update
    // advances it.
    _steps = node.GetBoolAttribute("expand_by_y", false) ? ExpandStages(full, _skin) : std::vector<FRect>{full};
    _step = 0;
    BuildSkin(_quads, _steps[0], _skin);
    _quads.SetVisible(_visible);
    // The sample is loaded up front so that focusing can play it.
    if (!_activate_sample.empty() && g_SoundKeeper) g_SoundKeeper->LoadSample(_activate_sample);
    return true;
}

bool CMenuPanel::SetVisible(bool visible)
{
    if (!CBaseControl::SetVisible(visible)) return false;
    _quads.SetVisible(visible);
    return true;
}

bool CMenuPanel::SetFocus(bool focus)
{
    if (!CBaseControl::SetFocus(focus)) return false;
    // Plays on every change of focus, both gaining and losing it.
    PlayControlSound(_activate_sample);
    return true;
}

void CMenuPanel::SetPosition(float x, float y)
{
    // Done as a move so the skin quads and stages shift by the same amount; the base SetPosition
    // would leave them behind.
    Move(x - _x, y - _y);
}

void CMenuPanel::Move(float dx, float dy)
{
    // The skin and its opening stages go with the panel.
    _quads.Move(dx, dy);
    for (FRect& s : _steps) s = s.Offset(dx, dy);
    CBaseControl::Move(dx, dy);
}

// One stage per frame, even while hidden. With five stages the fourth Update builds the full
// rectangle, and RestartAnimation starts the opening again from stage 0.
void CMenuPanel::Update()
{
    if (_steps.empty()) return;
    if (_step + 1 < _steps.size()) {
        ++_step;
        BuildSkin(_quads, _steps[_step], _skin);
    }
    if (_visible && _renderer && _quads.GetQuadCount() > 0) _renderer->Draw();
}

// ---------------------------------------------------------------------------------------------
// The factory

ControlType ParseControlType(const std::string& text)
{
    // The order matches the enum values 0 to 9, so the index is the type; matching is exact and
    // case-sensitive, and "button" is unknown.
    static const char* const names[] = {"BUTTON", "PANEL", "TRACKBAR", "LABEL", "IMAGE",
                                        "LISTBOX", "EDIT", "CHECK_BOX", "PROGRESS_BAR", "PAGECONTROL"};
    for (int i = 0; i < 10; ++i)
        if (text == names[i]) return ControlType(i);
    return ctUnknown;
}

CBaseControlPtr CreateControl(IControlHolder* holder, IEventHolder* receiver, const CXMLNode& node)
{
    // An empty type returns null without a log entry; any other unknown text is logged.
    if (!node.IsValid()) return nullptr;
    const std::string type = node.GetAttribute("type");
    const ControlType t = ParseControlType(type);
    if (t == ctUnknown) {
        if (!type.empty()) GetLog().Error("Error: unknown control type '%s'", type.c_str());
        return nullptr;
    }
    CBaseControlPtr control;
    switch (t) {
    case ctButton: control = std::make_shared<CMenuButton>(holder, receiver); break;
    case ctPanel: control = std::make_shared<CMenuPanel>(holder, receiver); break;
    case ctTrackBar: control = std::make_shared<CMenuTrackBar>(holder, receiver); break;
    case ctLabel: control = std::make_shared<CMenuLabel>(holder, receiver); break;
    case ctImage: control = std::make_shared<CMenuImage>(holder, receiver); break;
    case ctListBox: control = std::make_shared<CMenuListBox>(holder, receiver); break;
    case ctEdit: control = std::make_shared<CMenuEdit>(holder, receiver); break;
    case ctCheckBox: control = std::make_shared<CMenuCheckBox>(holder, receiver); break;
    case ctProgressBar: control = std::make_shared<CMenuProgressBar>(holder, receiver); break;
    case ctPageControl: control = std::make_shared<CMenuPageControl>(holder, receiver); break;
    default: return nullptr;
    }
    // Load's result is ignored, so the control is returned whatever its node held.
    control->Load(node);
    return control;
}
