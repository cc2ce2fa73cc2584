/*
 * Builds indicator states from XML and keeps them in step with a game value. CGameIndicator::Load
 * looks up the value and loads one CGameIndicatorState per State child, keyed by id, and each
 * state creates its own label, progress bar and sprite at offsets from the state's origin. Every
 * Draw runs Update first: the indicator compares the value with what it last applied, switches the
 * current state when the state number changes, and passes value and range changes to all states.
 * Only the current state draws, and it notes its pieces' rectangles as shown on the frame.
 */
#include "gui/gui_indicators.h"

#include "gui/gui_fittext.h"
#include "gui/gui_onscreen.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_layout.h"
#include "engine/base/engine_log.h"

#include <cmath>
#include <stdexcept>

namespace {

// A float truncated toward zero; 0 for what no int can hold.
int Truncate(float v)
{
    // Values outside the open range, and NaN (which fails both comparisons), give 0 before the
    // cast is reached.
    if (!(v > -2147483520.0f && v < 2147483520.0f)) return 0;
    return static_cast<int>(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CGameIndicatorState

void CGameIndicatorState::Load(const CXMLNode& node)
{
    VERIFY(node.IsValid());
    _x = float(node.GetIntAttribute("pos_x", 0));
    _y = float(node.GetIntAttribute("pos_y", 0));
    _render_when_zero = node.GetIntAttribute("render_when_zero", 1) != 0;

    const CXMLNode text = node.SelectSingleNode("Text");
    _has_text = text.IsValid();
    if (_has_text) {
        _text_x = float(text.GetIntAttribute("dis_x", 0));
        _text_y = float(text.GetIntAttribute("dis_y", 0));
        _text_label = text.GetAttribute("label");
        // A negative max_width becomes 0, which turns fitting off.
        _text_max_width = float(std::max(0, text.GetIntAttribute("max_width", 0)));
    }
    const CXMLNode bar = node.SelectSingleNode("ProgressBar");
    _has_bar = bar.IsValid();
    if (_has_bar) {
        _bar_x = float(bar.GetIntAttribute("dis_x", 0));
        _bar_y = float(bar.GetIntAttribute("dis_y", 0));
        _bar_kind = bar.GetIntAttribute("kind", 0);
        _bar_width = GetLayoutPixels(bar, "width", 0, 0, kLayoutScreenWidth);
        _bar_height = GetLayoutPixels(bar, "height", 0, 0, kLayoutScreenHeight);
    }
    const CXMLNode icon = node.SelectSingleNode("MainIcon");
    _has_icon = icon.IsValid();
    if (_has_icon) {
        _icon_x = float(icon.GetIntAttribute("dis_x", 0));
        _icon_y = float(icon.GetIntAttribute("dis_y", 0));
        _icon_desc = GraphicsDesc();
        ReadGraphics(icon, _icon_desc);
    }

    // Pieces from an earlier Load are dropped, so reloading a state keeps no piece that its new
    // element lacks.
    _label.reset();
    if (_has_text) {
        _label = std::make_unique<CStaticLabel>(_x + _text_x, _y + _text_y, _text_label);
        // Saved before any fitting changes the height, so FitText can restore the original look.
        _text_style = _label->GetLabel().style;
    }
    _bar.reset();
    if (_has_bar) {
        // A bar of its own: no dialog holds it and nobody receives its events.
        auto b = std::make_unique<CMenuProgressBar>(nullptr, nullptr);
        b->SetSize(float(_bar_width), float(_bar_height));
        b->SetPosition(_x + _bar_x, _y + _bar_y);
        b->LoadKind(_bar_kind);
        b->SetVisible(true);
        _bar = std::move(b);
    }
    _icon.reset();
    if (_has_icon) {
        _icon = std::make_unique<CSprite>();
        _icon->Init(_x + _icon_x, _y + _icon_y, _icon_desc);
    }
    // Makes the next Update apply range and value even if no changed bit is set.
    _first_update = true;
}

void CGameIndicatorState::Update(const AGameValue& value, int32_t changed)
{
    const CParamValue& v = value.GetValue();
    // The range only reaches the bar; a value that is neither int nor float leaves both ends at 0.
    if (((changed & gvcRange) || _first_update) && _bar) {
        int lo = 0, hi = 0;
        if (v.GetKind() == CParamValue::pvInt) {
            lo = value.GetMin().GetInt();
            hi = value.GetMax().GetInt();
        } else if (v.GetKind() == CParamValue::pvFloat) {
            lo = Truncate(value.GetMin().GetFloat());
            hi = Truncate(value.GetMax().GetFloat());
        }
        _bar->SetMinPos(lo);
        _bar->SetMaxPos(hi);
    }
    if (!(changed & gvcValue) && !_first_update) return;
    if (_label) {
        _label->SetParam(v);
        if (_text_max_width > 0.0f) FitText();
    }
    if (_bar) {
        int pos = 0;
        if (v.GetKind() == CParamValue::pvInt) pos = v.GetInt();
        else if (v.GetKind() == CParamValue::pvFloat) pos = Truncate(v.GetFloat());
        _bar->SetPos(pos);
    }
    _value_zero = v.IsEmpty();
    _first_update = false;
}

void CGameIndicatorState::FitText()
{
    _label->SetTextStyle(_text_style);   // the label's own look, for a text that fits again
    const float full = _text_style.height;
    const float height = FitLabelToWidth(*_label, full, _text_max_width);
    // Moves the smaller text down by half the lost height to keep its middle line: with full 20
    // and height 15, it moves down floor(2.5) = 2 px.
    _label->SetPosition(_x + _text_x, _y + _text_y + std::floor((full - height) / 2.0f));
}

void CGameIndicatorState::Draw()
{
    if (_value_zero && !_render_when_zero) return;
    if (_label) _label->Draw();
    if (_bar) _bar->Update();
    if (_icon) _icon->Draw();
    // What the indicator shows, for what is drawn over the frame (a notice) to keep clear of.
    if (_label) NoteShownText(*_label);
    if (_bar) NoteShown(FRect{_bar->GetX(), _bar->GetY(), _bar->GetX() + _bar->GetWidth(), _bar->GetY() + _bar->GetHeight()});
    if (_icon) {
        const float x = _x + _icon_x, y = _y + _icon_y;
        NoteShown(FRect{x, y, x + float(_icon_desc.width), y + float(_icon_desc.height)});
    }
}

// ---------------------------------------------------------------------------------------------
// CGameIndicator

void CGameIndicator::Load(const CXMLNode& node) { Load(node, CGameValuesStorage::Instance()); }

void CGameIndicator::Load(const CXMLNode& node, const CGameValuesStorage& storage)
{
    VERIFY(node.IsValid());
    // Load expects a fresh indicator but still clears whatever is there.
    VERIFY_SOFT(_states.empty());
    _states.clear();
    _current.reset();
    // Cleared first, so if the lookup throws, the indicator holds no value and Update does
    // nothing.
    _value = nullptr;
    _value = storage.GetValue(node.GetAttribute("src_id"));

    const CXMLNodeList children = node.SelectNodes("State");
    for (int i = 0; i < children.GetLength(); ++i) {
        const CXMLNode child = children.GetItem(i);
        const int32_t id = child.GetIntAttribute("id", 0);
        // A repeated id keeps the first state loaded with it.
        if (_states.count(id)) {
            GetLog().Error("Error: creating indicator - state with id = %d already present!", id);
            continue;
        }
        auto state = std::make_shared<CGameIndicatorState>();
        state->Load(child);
        _states[id] = state;
    }
    VERIFY_SOFT(!_states.empty());
    // The map's first entry, the smallest id, is shown until the value names another state.
    if (!_states.empty()) _current = _states.begin()->second;
    _first_update = true;
}

void CGameIndicator::Update()
{
    if (!_value) return;
    _value->Update();
    int32_t changed = _value->GetChanged();
    // The value's bits are cleared by whichever indicator looks first; compare with what this one
    // applied last so that every indicator on the value sees the change. The first update after
    // loading applies everything.
    if (_first_update) changed = gvcValue | gvcRange | gvcState;
    if (_value->GetValue() != _seen_value) changed |= gvcValue;
    if (_value->GetMin() != _seen_min || _value->GetMax() != _seen_max) changed |= gvcRange;
    if (_value->GetState() != _seen_state) changed |= gvcState;
    _first_update = false;
    _seen_value = _value->GetValue();
    _seen_min = _value->GetMin();
    _seen_max = _value->GetMax();
    _seen_state = _value->GetState();

    if (changed & gvcState) {
        auto it = _states.find(_value->GetState());
        // A state number with no matching state keeps the current one.
        if (it != _states.end()) _current = it->second;
    }
    if (changed & (gvcValue | gvcRange))
        for (auto& [id, state] : _states) state->Update(*_value, changed);
    _value->ClearChanged();
}

void CGameIndicator::Draw()
{
    Update();
    if (_current) _current->Draw();
}
