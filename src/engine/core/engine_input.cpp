#include "engine/core/engine_input_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_core.h"     // the focus switch

IMouse* g_Mouse = &CMouse::Instance();
IKeyboard* g_Keyboard = &CKeyboard::Instance();
IJoystick* g_Joystick = &CJoystick::Instance();

// ---------------------------------------------------------------------------------------------
// CDirectInputState

CDirectInputState::CDirectInputState() = default;

bool CDirectInputState::Init()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        GetLog().Error("Error: failed to create DirectInput (error code %X).", 0x80004005u);
        GetLog().Error("%s", SDL_GetError());
        return false;
    }
    // Typed characters come from text input: it knows the layout, Shift, AltGr and dead keys.
    SDL_StartTextInput();
    GetLog().Message("DI initialized.");
    Acquire();
    return true;
}

void CDirectInputState::Acquire()
{
    _keyboard_acquired = true;
    _mouse_acquired = true;
}

void CDirectInputState::Unacquire()
{
    _keyboard_acquired = false;
    _mouse_acquired = false;
    std::memset(_keys, 0, sizeof _keys);
    std::memset(_keys_latched, 0, sizeof _keys_latched);
    std::memset(_key_chars, 0, sizeof _key_chars);
    _last_pressed = 0;
    _typed.clear();
    _strokes.clear();
    std::memset(_buttons, 0, sizeof _buttons);
    std::memset(_buttons_latched, 0, sizeof _buttons_latched);
    _dx = _dy = _wheel = 0;
    _motion = false;
}

void CDirectInputState::Release()
{
    Unacquire();
}

namespace {
// A frame keeps at most this many key presses and pieces of text: a line's worth and more.
constexpr size_t kMaxStrokes = 256;

int ButtonIndex(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}
} // namespace

void CDirectInputState::HandleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        if (int dik = ScancodeToDik(e.key.keysym.scancode)) {
            _keys[dik] = true;
            _keys_latched[dik] = true;
            if (!e.key.repeat) {
                _last_pressed = dik;
                if (_keyboard_acquired && _strokes.size() < kMaxStrokes) _strokes.push_back({dik, std::string()});
            }
        } else {
            _last_pressed = 0;
        }
        break;
    case SDL_TEXTINPUT: {
        const std::string text = zf::Utf8ToCp1252(e.text.text);
        // Text is kept only while the keyboard is read; a frame takes at most a line's worth.
        if (_keyboard_acquired && _typed.size() < 256) {
            _typed += text;
            if (_strokes.size() < kMaxStrokes) _strokes.push_back({0, text});
        }
        // The character of the last key press, when it is exactly one character of our 8-bit text.
        const bool convertible = text != "?" || std::strcmp(e.text.text, "?") == 0;
        if (_last_pressed && text.size() == 1 && convertible) _key_chars[_last_pressed] = uint8_t(text[0]);
        _last_pressed = 0;
        break;
    }
    case SDL_KEYUP:
        if (int dik = ScancodeToDik(e.key.keysym.scancode))
            _keys[dik] = false;
        break;
    case SDL_MOUSEMOTION:
        _dx += e.motion.xrel;
        _dy += e.motion.yrel;
        _motion = true;
        _abs_x = e.motion.x;
        _abs_y = e.motion.y;
        _abs_valid = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int i = ButtonIndex(e.button.button);
        if (i >= 0) {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            _buttons[i] = down;
            if (down) _buttons_latched[i] = true;
        }
        _abs_x = e.button.x;
        _abs_y = e.button.y;
        _abs_valid = true;
        break;
    }
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        _wheel += y * 120;
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_ENTER: _pointer_in_window = true; break;
        case SDL_WINDOWEVENT_LEAVE: _pointer_in_window = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The keyboard belongs to the focused window: everything reads up until focus returns.
            if (!GetIgnoreFocus()) {
                Unacquire();
                _mouse_acquired = true;
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Acquire();
            break;
        default: break;
        }
        break;
    default:
        break;
    }
}

bool CDirectInputState::GetKeyboardState(uint8_t* keys, uint8_t* key_chars)
{
    std::memset(keys, 0, 256);
    if (key_chars) std::memset(key_chars, 0, 256);
    if (!_keyboard_acquired) return false;
    for (int i = 0; i < 256; ++i) {
        if (_keys[i] || _keys_latched[i]) keys[i] = 0x80;
        if (key_chars) key_chars[i] = _key_chars[i];
        _keys_latched[i] = false;
        _key_chars[i] = 0;
    }
    return true;
}

std::string CDirectInputState::TakeTypedText()
{
    std::string text;
    text.swap(_typed);
    return text;
}

std::vector<KeyStroke> CDirectInputState::TakeKeyStrokes()
{
    std::vector<KeyStroke> strokes;
    strokes.swap(_strokes);
    return strokes;
}

bool CDirectInputState::GetMouseState(MouseState& state)
{
    state = MouseState();
    if (!_mouse_acquired) return false;
    state.dx = _dx;
    state.dy = _dy;
    state.wheel = _wheel;
    state.motion = _motion;
    _dx = _dy = _wheel = 0;
    _motion = false;
    for (int i = 0; i < 3; ++i) {
        if (_buttons[i] || _buttons_latched[i]) state.buttons[i] = 0x80;
        _buttons_latched[i] = false;
    }
    state.abs_x = _abs_x;
    state.abs_y = _abs_y;
    state.abs_valid = _abs_valid;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CMouse

CMouse& CMouse::Instance()
{
    static CMouse mouse;
    return mouse;
}

CMouse::CMouse() = default;


void CMouse::Update()
{
    CDirectInputState::MouseState ms;
    if (!_state || !_state->GetMouseState(ms)) {
        ResetButtons();
        return;
    }

    const int old_x = _x, old_y = _y;
    if (_relative) {
        // A movement of the mouse the renderer scaled to less than its pixel is the mouse's too:
        // the system pointer it moved is not one that moved by itself.
        if (ms.dx != 0 || ms.dy != 0 || ms.motion) {
            // The mouse's movement scaled by the speed, in tenths of a pixel: what a step leaves
            // over of a pixel is carried to the next one on its own axis, so that a slow speed moves
            // the pointer its share of every step, small ones included, and only along the hand.
            const int tenths_x = _carry_x + _sensitivity * ms.dx;
            const int tenths_y = _carry_y + _sensitivity * ms.dy;
            const int dx = tenths_x / 10, dy = tenths_y / 10;
            // Even a step too small to move the game's pointer moved the system pointer: it goes
            // back under the game's pointer, or it would be taken for one that moved by itself.
            SetPosition(_x + dx, _y + dy);
            _carry_x = tenths_x - dx * 10;
            _carry_y = tenths_y - dy * 10;
        } else {
            // Without the mouse's movement, the system pointer may have been put somewhere by a
            // pointer that says where it points.
            FollowSystemPointer();
        }
        if (!_inside) SetInside(true);
    } else if (ms.abs_valid) {
        // The position is the system pointer's (any pointing device: mice, tablets, touch screens,
        // remote desktops), held at the edge (plus the margin) while the pointer is outside the
        // screen area.
        const int w = ScreenWidth(), h = ScreenHeight();
        const bool inside = _state->IsPointerInWindow() && ms.abs_x >= 0 && ms.abs_y >= 0 &&
                            ms.abs_x <= w && ms.abs_y <= h;
        _x = std::clamp(ms.abs_x, -_margin, w + _margin);
        _y = std::clamp(ms.abs_y, -_margin, h + _margin);
        if ((_x != old_x || _y != old_y) && _cursor) _cursor->SetSpritePosition(float(_x), float(_y));
        if (inside != _inside) SetInside(inside);
    }
    _last_dx = _x - old_x;
    _last_dy = _y - old_y;
    _moved = _last_dx != 0 || _last_dy != 0;

    _last_wheel = _wheel_factor * ms.wheel / 10;
    _wheel += _last_wheel;

    for (int i = 0; i < 3; ++i)
        _buttons[i] = NextKeyState(_buttons[i], (ms.buttons[i] & 0x80) != 0);
}

void CMouse::ConsumeEvents()
{
    for (int i = 0; i < 3; ++i) {
        if (_buttons[i] == ksPressed) _buttons[i] = ksHeld;
        else if (_buttons[i] == ksReleased) _buttons[i] = ksUp;
    }
}

void CMouse::SetPosition(int x, int y)
{
    const int w = ScreenWidth(), h = ScreenHeight();
    _x = std::clamp(x, -_margin, w + _margin);
    _y = std::clamp(y, -_margin, h + _margin);
    _last_dx = _last_dy = 0;
    _moved = false;
    // A pointer put somewhere starts afresh: no part of a pixel of earlier movement goes along.
    _carry_x = _carry_y = 0;

    const bool inside = _relative || (x >= 0 && y >= 0 && x <= w && y <= h);

    // The system pointer goes along: in a window it is the game's pointer; moving relatively it is
    // hidden, and kept under the game's pointer so that a move of it by itself tells.
    if (_relative && _screen) {
        _screen->WarpPointer(std::clamp(_x, 0, w), std::clamp(_y, 0, h));
        NoteSystemPointer();
    } else if (inside && _screen) {
        _screen->WarpPointer(x, y);
    }
    if (_cursor) _cursor->SetSpritePosition(float(_x), float(_y));
    SetInside(inside);
}

void CMouse::NoteSystemPointer()
{
    if (!_screen || !_screen->GetSystemPointer(_system_x, _system_y)) _system_x = _x, _system_y = _y;
}

void CMouse::FollowSystemPointer()
{
    int x = 0, y = 0;
    if (!_screen || !_screen->GetSystemPointer(x, y) || (x == _system_x && y == _system_y)) return;
    // The mouse's own movement moves the system pointer too: when its report is still on the way,
    // it is taken with the next frame, not taken for a pointer that moved by itself.
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_MOUSEMOTION)) return;
    _system_x = x;
    _system_y = y;
    _x = std::clamp(x, -_margin, ScreenWidth() + _margin);
    _y = std::clamp(y, -_margin, ScreenHeight() + _margin);
    _carry_x = _carry_y = 0;
    if (_cursor) _cursor->SetSpritePosition(float(_x), float(_y));
}

bool CMouse::SystemPointerMoved() const
{
    int x = 0, y = 0;
    return _relative && _screen && _screen->GetSystemPointer(x, y) && (x != _system_x || y != _system_y);
}

void CMouse::SetInside(bool inside)
{
    _inside = inside;
    if (_cursor) _cursor->SetInside(inside);
}

void CMouse::SetMargin(int margin)
{
    _margin = margin < 0 ? 0 : margin;
}

void CMouse::SetSensitivity(int sensitivity)
{
    _sensitivity = sensitivity < 1 ? 1 : sensitivity;
    UpdatePointerMode();
}

void CMouse::SetScreen(IPointerScreen* screen)
{
    // A new screen starts following the system pointer.
    _screen = screen;
    _relative = false;
    UpdatePointerMode();
}

void CMouse::UpdatePointerMode()
{
    // The mouse's movement is taken only where the system pointer can still be seen: a pointer that
    // says where it points must keep pointing there, whatever the speed.
    int x = 0, y = 0;
    const bool want = Fullscreen() && _sensitivity != kSystemMouseSpeed && _screen && _screen->GetSystemPointer(x, y);
    if (want == _relative || !_screen) return;
    if (!_screen->SetRelativePointer(want) && want) return;   // refused: the system pointer it stays
    _relative = want;
    // The system pointer comes back where the game's pointer is (moving relatively, it is kept there).
    SetPosition(_x, _y);
}

void CMouse::ResetButtons()
{
    for (int& b : _buttons) b = ksUp;
}

int CMouse::MapButton(int button) const
{
    switch (button) {
    case 0: return _swap ? 1 : 0;
    case 1: return _swap ? 0 : 1;
    case 2: return 2;
    default: return 3;
    }
}

bool CMouse::IsButtonDown(int button) const
{
    int s = _buttons[MapButton(button)];
    return s == ksHeld || s == ksPressed;
}

bool CMouse::IsButtonPressed(int button) const { return _buttons[MapButton(button)] == ksPressed; }
bool CMouse::IsButtonReleased(int button) const { return _buttons[MapButton(button)] == ksReleased; }

bool CMouse::IsAnyButtonDown() const
{
    for (int i = 0; i < 3; ++i)
        if (_buttons[i] == ksHeld || _buttons[i] == ksPressed) return true;
    return false;
}

bool CMouse::IsAnyButtonPressed() const
{
    for (int i = 0; i < 3; ++i)
        if (_buttons[i] == ksPressed) return true;
    return false;
}

bool CMouse::SelectCursor(const std::string& name)
{
    return _cursor ? _cursor->Select(name) : false;
}

void CMouse::SetSoftwareCursor(bool software)
{
    if (_cursor) _cursor->SetSoftwareCursor(software);
}

void CMouse::ShowSystemCursor(bool show)
{
    if (_cursor) _cursor->ShowSystemCursor(show);
}

void CMouse::DrawCursor()
{
    if (_cursor) _cursor->Draw();
}

void CMouse::ApplyCursor()
{
    if (_cursor) _cursor->Apply();
}

void CMouse::SetCursorService(ICursor* cursor)
{
    _cursor = cursor;
    if (_cursor) {
        _cursor->SetSpritePosition(float(_x), float(_y));
        _cursor->SetInside(_inside);
    }
}

// ---------------------------------------------------------------------------------------------
// CKeyboard

CKeyboard& CKeyboard::Instance()
{
    static CKeyboard keyboard;
    return keyboard;
}

CKeyboard::CKeyboard()
{
    Reset();
}

void CKeyboard::Update()
{
    uint8_t raw[256];
    if (!_state || !_state->GetKeyboardState(raw, _key_chars)) {
        Reset();
        return;
    }
    for (int i = 0; i < 256; ++i) {
        const bool down = (raw[i] & 0x80) != 0;
        _keys[i] = NextKeyState(_keys[i], down);
        // A used press ends with the key let go; that release is used up with it.
        if (_consumed[i] && !down) {
            _consumed[i] = false;
            _keys[i] = ksUp;
        }
    }
    _typed = _state->TakeTypedText();
    _strokes = _state->TakeKeyStrokes();
}

void CKeyboard::ConsumeKey(int code)
{
    if (code >= 0 && code < 256) _consumed[code] = true;
}

std::vector<KeyStroke> CKeyboard::GetKeyStrokes() const
{
    std::vector<KeyStroke> strokes;
    for (const KeyStroke& stroke : _strokes)
        if (stroke.code <= 0 || stroke.code >= 256 || !_consumed[stroke.code]) strokes.push_back(stroke);
    return strokes;
}

void CKeyboard::Reset()
{
    for (bool& c : _consumed) c = false;
    for (int& k : _keys) k = ksUp;
    for (uint8_t& t : _key_chars) t = 0;
    _typed.clear();
    _strokes.clear();
}

bool CKeyboard::IsKeyDown(int code) const
{
    const int state = GetKeyState(code);
    return state == ksHeld || state == ksPressed;
}

bool CKeyboard::IsKeyPressed(int code) const
{
    return GetKeyState(code) == ksPressed;
}

bool CKeyboard::IsKeyUp(int code) const
{
    return !IsKeyDown(code);
}

bool CKeyboard::IsKeyReleased(int code) const
{
    return GetKeyState(code) == ksReleased;
}

bool CKeyboard::IsAnyKeyDown() const
{
    for (int i = 0; i < 256; ++i)
        if (IsKeyDown(i)) return true;
    return false;
}

bool CKeyboard::IsAnyKeyPressed() const
{
    for (int i = 0; i < 256; ++i)
        if (IsKeyPressed(i)) return true;
    return false;
}

int CKeyboard::GetPressedKeys(int* codes, int capacity) const
{
    if (!codes || capacity <= 0) return 0;
    int n = 0;
    for (int i = 0; i < 256 && n < capacity && n < 10; ++i)
        if (IsKeyPressed(i)) codes[n++] = i;
    return n;
}

int CKeyboard::GetChar(int* chars, bool* shift, int capacity) const
{
    if (!chars || capacity <= 0) return 0;
    const bool sh = IsKeyDown(DIK_LSHIFT) || IsKeyDown(DIK_RSHIFT);
    if (shift) *shift = sh;
    int n = 0;
    for (int i = 0; i < 256 && n < capacity && n < 10; ++i) {
        if (!IsKeyPressed(i)) continue;
        // The character's byte, sign-extended: bytes from 128 up arrive negative.
        if (int c = TranslateKey(i, _key_chars[i], sh)) chars[n++] = static_cast<signed char>(c);
    }
    return n;
}

bool CKeyboard::GetChar(int code, char& ch) const
{
    if (code < 0 || code >= 256) return false;
    const bool sh = IsKeyDown(DIK_LSHIFT) || IsKeyDown(DIK_RSHIFT);
    int c = TranslateKey(code, _key_chars[code], sh);
    if (c == 0) return false;
    ch = static_cast<char>(c);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CJoystick: no joystick is read.

CJoystick& CJoystick::Instance()
{
    static CJoystick joystick;
    return joystick;
}

CJoystick::CJoystick()
{
    Reset();
}

void CJoystick::Reset()
{
    for (int& b : _buttons) b = ksUp;
}
