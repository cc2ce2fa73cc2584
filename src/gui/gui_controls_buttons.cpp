// The buttons: the dialog button with its hover fade, and the check box.
#include "gui/gui_controls.h"

#include "engine/core/engine_input.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// CMenuButton

std::vector<uint32_t> MakeFadeList(uint32_t a, uint32_t b, int n)
{
    // The list holds n + 1 colours from a to b, with channels taken from the high byte down
    // (alpha, red, green, blue). Example: 0xFF000000 to 0xFFFFFFFF with n 2 gives red 0, 128
    // (127.5 rounded) and 255.
    std::vector<uint32_t> list{a};
    if (n <= 0) return list;
    float c[4], step[4];
    for (int ch = 0; ch < 4; ++ch) {
        const int shift = 24 - 8 * ch;
        c[ch] = float((a >> shift) & 0xFF) / 255.0f;
        step[ch] = (float((b >> shift) & 0xFF) / 255.0f - c[ch]) / float(n);
    }
    for (int i = 0; i < n; ++i) {
        uint32_t argb = 0;
        for (int ch = 0; ch < 4; ++ch) {
            // The clamp keeps float drift from pushing a channel outside 0..255.
            c[ch] = std::clamp(c[ch] + step[ch], 0.0f, 1.0f);
            argb |= uint32_t(std::lround(c[ch] * 255.0f)) << (24 - 8 * ch);
        }
        list.push_back(argb);
    }
    return list;
}

CMenuButton::CMenuButton(IControlHolder* container, IEventHolder* events)
    : APushControl(container, events, DIK_RETURN, true)
{
}

// The caption colours are indexed by state - 1: normal, hover, pressed, disabled. Without a Color
// node, hover and pressed are white and disabled is grey. The caption offset defaults to the
// middle of the control.
bool CMenuButton::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    _kind = node.GetIntAttribute("kind", 0);
    bool bad = false;
    const ButtonKind& kind = PickKind(CControlKinds::Instance().Buttons(), _kind, bad);
    if (bad) GetLog().Error("Error: invalid button kind: %d!", _kind);
    _skin = kind.skin;

    const CXMLNode caption = node.SelectSingleNode("Caption");
    _caption_shown = caption.IsValid();
    if (_caption_shown) {
        _caption.SetLabel(caption.GetAttribute("label"));
        _caption_dx = float(caption.GetIntAttribute("dis_x", int(_width / 2)));
        _caption_dy = float(caption.GetIntAttribute("dis_y", int(_height / 2)));
        const uint32_t normal = _caption.GetColor();
        const CXMLNode color = caption.SelectSingleNode("Color");
        auto hex = [&](const char* name, uint32_t def) {
            const std::string t = color.GetAttribute(name);
            return t.empty() ? def : uint32_t(std::strtoul(t.c_str(), nullptr, 16));
        };
        _caption_colors[0] = normal;
        _caption_colors[1] = color.IsValid() ? hex("hover", normal) : 0xFFFFFFFF;
        _caption_colors[2] = color.IsValid() ? hex("pressed", normal) : 0xFFFFFFFF;
        _caption_colors[3] = color.IsValid() ? hex("disabled", 0xFF808080) : 0xFF808080;
    }

    const CXMLNode glyph = node.SelectSingleNode("Glyph");
    _glyph_on = glyph.IsValid();
    _glyphs = {};
    if (_glyph_on) {
        _glyph_dx = float(glyph.GetIntAttribute("dis_x", 0));
        _glyph_dy = float(glyph.GetIntAttribute("dis_y", 0));
        // There is one glyph per state. A missing normal glyph becomes a blank sprite, and a
        // missing disabled glyph is made from the normal one, turned grey.
        static const char* const names[4] = {"Glyph", "GlyphHover", "GlyphPressed", "GlyphDisabled"};
        for (size_t i = 0; i < 4; ++i) {
            const CXMLNode g = node.SelectSingleNode(names[i]);
            _restart[i] = g.GetBoolAttribute("restart_animation_every_use", false);
            if (!g.IsValid()) continue;
            GraphicsDesc desc;
            ReadGraphics(g, desc);
            auto sprite = std::make_shared<CSprite>();
            sprite->Init(_x + _glyph_dx, _y + _glyph_dy, desc);
            _glyphs[i] = sprite;
        }
        if (!_glyphs[0]) _glyphs[0] = std::make_shared<CSprite>();
        if (!_glyphs[3]) {
            _glyphs[3] = std::make_shared<CSprite>(_glyphs[0].get(), true);
            _glyphs[3]->MakeGray();
        }
    }

    const CXMLNode sound = node.SelectSingleNode("Sound");
    // The hover sound defaults to btn_enter only when a Sound node exists.
    _hover_sound = sound.IsValid() ? sound.GetAttribute("mouse_over", "btn_enter") : std::string();
    _press_sound = sound.GetAttribute("button_down");

    // vsNone matches no real state, so the SetVisualState at the end always applies.
    _visual_state = vsNone;
    _skin_quads.Bind(_skin.texture);
    UpdatePosition();
    // The skin is drawn only if UpdatePosition built at least one quad, so this test has to follow
    // it.
    _has_skin = _skin_quads.quads.GetQuadCount() > 0;

    // The fades run from the normal colour to the hover colour. A glyph without a hover sprite
    // gets a single-entry list, which gives no fade.
    const int steps = std::max(0, kind.hover_ani_steps);
    _caption_fade = _caption_shown ? MakeFadeList(_caption_colors[0], _caption_colors[1], steps) : std::vector<uint32_t>{};
    _glyph_fade.clear();
    if (_glyph_on) {
        const uint32_t base = _glyphs[0]->GetColor();
        _glyph_fade = _glyphs[1] ? MakeFadeList(base, _glyphs[1]->GetColor(), steps) : std::vector<uint32_t>{base};
    }
    _fade_running = false;
    SetVisualState(_enabled ? vsNormal : vsDisabled);
    return true;
}

uint32_t CMenuButton::GetCaptionColor(int state) const
{
    return (state >= vsNormal && state <= vsDisabled) ? _caption_colors[state - 1] : _caption_colors[0];
}

// The new glyph takes the shown glyph's current colour, so an in-progress fade does not jump when
// the state switches. A glyph flagged to restart replays its animation.
void CMenuButton::SetVisualState(int state)
{
    if (state == _visual_state) return;
    _visual_state = state;
    if (_caption_shown) _caption.SetColor(GetCaptionColor(state));
    if (!_glyph_on) return;
    const size_t index = (state >= vsNormal && state <= vsDisabled) ? size_t(state - 1) : 0;
    CSpritePtr next = _glyphs[index] ? _glyphs[index] : _glyphs[0];
    if (_glyph_shown && next != _glyph_shown) next->SetRGB(_glyph_shown->GetColor());
    _glyph_shown = next;
    if (_restart[index]) _glyph_shown->PlayAnimation(1);
}

void CMenuButton::BeforeMouseEnter() { PlayControlSound(_hover_sound); }

void CMenuButton::BeforePress() { PlayControlSound(_press_sound); }

// When no list has two entries, the end colours are set at once. Otherwise entering restarts from
// the first colour and leaving from the last, and Update steps through the lists.
void CMenuButton::AfterHoverChange()
{
    if (_caption_fade.size() < 2 && _glyph_fade.size() < 2) {
        ApplyFadeEnd();
        return;
    }
    _fade_running = true;
    _fade_first = true;
    _caption_index = _hovered || _caption_fade.empty() ? 0 : _caption_fade.size() - 1;
    _glyph_index = _hovered || _glyph_fade.empty() ? 0 : _glyph_fade.size() - 1;
}

// Hover and pressed both end on the hover colour. A disabled glyph keeps its own grey colour.
void CMenuButton::ApplyFadeEnd()
{
    // The end colours follow the state: a disabled button never keeps a hover colour.
    if (_caption_shown) {
        const int state = _visual_state == vsNormal || _visual_state == vsDisabled ? _visual_state : vsHover;
        _caption.SetColor(GetCaptionColor(state));
    }
    if (_glyph_on && _glyph_shown && !_glyph_fade.empty() && _visual_state != vsDisabled)
        _glyph_shown->SetColor(_visual_state != vsNormal ? _glyph_fade.back() : _glyph_fade.front());
}

// Disabling stops any fade and puts the end colours in place at once.
bool CMenuButton::SetEnabled(bool enabled)
{
    if (!APushControl::SetEnabled(enabled)) return false;
    if (!enabled) {
        _fade_running = false;
        ApplyFadeEnd();
    }
    return true;
}

void CMenuButton::UpdatePosition()
{
    BuildSkin(_skin_quads.quads, FRect{_x, _y, _x + _width, _y + _height}, _skin);
    _caption.SetPosition(_x + _caption_dx, _y + _caption_dy);
    for (const CSpritePtr& g : _glyphs)
        if (g) g->SetPosition(_x + _glyph_dx, _y + _glyph_dy);
}

// Beyond the rectangle, a shown glyph with an enabled polygon narrows the hit area to that
// polygon.
bool CMenuButton::IsMouseOver() const
{
    if (!IsInRect()) return false;
    if (_glyph_on && _glyph_shown && _glyph_shown->HasPolygon() && _glyph_shown->IsPolygonEnabled())
        return _glyph_shown->GetPolygon().IsPointInside(float(g_Mouse->GetX()), float(g_Mouse->GetY()));
    return true;
}

// The first frame after a hover change shows the start colour without stepping. Each later frame
// moves one entry, and once neither list moves the fade ends with the end colours. Drawing order
// is skin, glyph, caption.
void CMenuButton::Update()
{
    if (!_visible) return;
    if (_fade_running) {
        if (_fade_first) {
            _fade_first = false;
        } else {
            bool moved = false;
            auto step = [&](size_t& index, const std::vector<uint32_t>& list) {
                if (list.empty()) return;
                if (_hovered && index + 1 < list.size()) { ++index; moved = true; }
                else if (!_hovered && index > 0) { --index; moved = true; }
            };
            step(_caption_index, _caption_fade);
            step(_glyph_index, _glyph_fade);
            _fade_running = moved;
        }
        if (_fade_running) {
            if (_caption_shown && !_caption_fade.empty()) _caption.SetColor(_caption_fade[_caption_index]);
            if (_glyph_on && _glyph_shown && !_glyph_fade.empty()) _glyph_shown->SetColor(_glyph_fade[_glyph_index]);
        } else {
            ApplyFadeEnd();
        }
    }
    if (_has_skin) _skin_quads.Draw();
    if (_glyph_on && _glyph_shown) _glyph_shown->Draw();
    if (_caption_shown) _caption.Draw();
}

// ---------------------------------------------------------------------------------------------
// CMenuCheckBox

CMenuCheckBox::CMenuCheckBox(IControlHolder* container, IEventHolder* events)
    : APushControl(container, events, DIK_SPACE, false)
{
}

// Kind 0 is always used, and PickKind's bad flag is ignored. The caption sits 5 pixels right of
// the box, centred vertically, and the box starts unchecked.
bool CMenuCheckBox::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    bool bad = false;
    const CheckBoxKind& kind = PickKind(CControlKinds::Instance().CheckBoxes(), 0, bad);
    _box.Init(_x, _y, kind.box);
    _check.Init(_x, _y, kind.check);
    _caption.SetLabel(node.GetAttribute("caption"));
    _caption_dx = float(kind.box.width + 5);
    _caption_dy = _height * 0.5f - _caption.GetHeight() * 0.5f;
    _press_source = psNone;
    _checked = false;
    UpdatePosition();
    return true;
}

void CMenuCheckBox::UpdatePosition()
{
    _box.SetPosition(_x, _y);
    _check.SetPosition(_x, _y);
    _caption.SetPosition(_x + _caption_dx, _y + _caption_dy);
}

// The check mark is drawn over the box only while checked.
void CMenuCheckBox::Update()
{
    if (!_visible) return;
    _box.Draw();
    if (_checked) _check.Draw();
    _caption.Draw();
}
