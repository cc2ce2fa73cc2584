// The track bar and the progress bar.
#include "gui/gui_controls.h"

#include "engine/core/engine_input.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Builds the rectangle from the four tex_rect values, taken as left, top, right and bottom.
FRect TexRect(const GraphicsDesc& g) { return FRect{g.tex_rect[0], g.tex_rect[1], g.tex_rect[2], g.tex_rect[3]}; }

// A part's size: the description's, else its texture rectangle's.
float DescWidth(const GraphicsDesc& g) { return g.width > 0 ? float(g.width) : TexRect(g).Width(); }
float DescHeight(const GraphicsDesc& g) { return g.height > 0 ? float(g.height) : TexRect(g).Height(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// CMenuTrackBar

CMenuTrackBar::CMenuTrackBar(IControlHolder* container, IEventHolder* events) : CBaseControl(container, events) {}

CMenuTrackBar::~CMenuTrackBar() = default;

// The kind is read before the base load and applied only after the captions are read, because
// Setup resets which caption is shown. The caption list is cleared first so that loading again
// does not append to old captions. Caption i is later shown when the position is min + i.
bool CMenuTrackBar::Load(const CXMLNode& node)
{
    const int kind = node.GetIntAttribute("kind", 0);
    CBaseControl::Load(node);
    _captions.clear();
    const CXMLNode captions = node.SelectSingleNode("Captions");
    _caption_dx = float(captions.GetIntAttribute("dis_x", 0));
    _caption_dy = float(captions.GetIntAttribute("dis_y", 0));
    const CXMLNodeList list = captions.SelectNodes("Caption");
    for (int i = 0; i < list.GetLength(); ++i) _captions.push_back(list.GetItem(i).GetAttribute("text"));
    LoadKind(kind);
    return true;
}

// PickKind flags an unknown index through bad. The error is logged, but the kind it returns is
// still used and Setup still runs.
void CMenuTrackBar::LoadKind(int kind)
{
    bool bad = false;
    _kind = PickKind(CControlKinds::Instance().TrackBars(), kind, bad);
    if (bad) GetLog().Error("Error: invalid trackbar kind: %d!", kind);
    Setup();
}

// Setup rebuilds the control from _kind and puts the position back at the minimum. A back with a
// non-positive tile size is switched off, since its tiling in Layout would have no size to step
// by.
void CMenuTrackBar::Setup()
{
    if (_kind.has_back && (_kind.back_width <= 0 || _kind.back_height <= 0)) {
        GetLog().Error("Error: trackbar back has invalid dimensions.");
        _kind.has_back = false;
    }
    _max = _kind.max;
    _min = _kind.min;
    _position = _min;
    _step = _kind.step;
    // Slot 0 is the left (or top) button that decreases the value, and slot 1 is the one that
    // increases it, as OnPress and UpdatePosition expect.
    const TrackBarPart* parts[2] = {&_kind.left_button, &_kind.right_button};
    for (size_t i = 0; i < 2; ++i) {
        _buttons[i].reset();
        if (!parts[i]->present) continue;
        const TrackBarPart& p = *parts[i];
        // The buttons are rebuilt from nothing on each Setup and get this track bar as their event
        // holder, so their presses come back through OnPress. Pressed and disabled looks reuse the
        // normal texture rectangle, and all four sprites of a button share one renderer.
        auto button = std::make_shared<CSimpleButton>(_container, this);
        button->SetSize(float(p.width), float(p.height));
        auto renderer = std::make_shared<CRenderer>(_kind.texture, false);
        auto sprite = [&](const FRect& tex) {
            auto s = std::make_shared<CSprite>(FRect{0, 0, float(p.width), float(p.height)}, tex);
            s->SetRenderer(renderer);
            return s;
        };
        auto normal = sprite(p.tex_normal);
        button->SetSprites(normal, sprite(p.tex_hover), sprite(p.tex_normal), sprite(p.tex_normal));
        button->SetVisible(true);
        button->SetEnabled(_enabled);
        _buttons[i] = button;
    }
    _thumb.SetTexture(_kind.texture);
    _back.Bind(_kind.texture);
    // -1 matches no caption index, so the next Update sets the label again. The full dirty mask
    // makes the UpdatePosition call rebuild the back and the thumb.
    _caption_shown = -1;
    _dirty = 0xFF;
    UpdatePosition();
}

// Only the left button's size is used, and it is reserved at both ends of the track. The margin is
// zero when there is no left button.
float CMenuTrackBar::EndMargin() const
{
    const TrackBarPart& b = _kind.left_button;
    if (!b.present) return 0.0f;
    return float(_kind.orientation == orHorizontal ? b.width : b.height);
}

// The thumb's travel is the length along the axis less both end margins and the thumb's own
// length, shifted by the difference of its two margins. Example: horizontal, width 200, button 20,
// thumb 10, margins 0 gives 200 - 40 - 10 = 150.
float CMenuTrackBar::TrackLength() const
{
    const bool h = _kind.orientation == orHorizontal;
    const float length = h ? _width : _height;
    const float thumb = float(h ? _kind.thumb.width : _kind.thumb.height);
    return length - 2.0f * EndMargin() - thumb + float(_kind.thumb_mg_left - _kind.thumb_mg_right);
}

// Bit 1 of _dirty rebuilds the back tiles and bit 2 places the thumb. The rect lambda takes
// along/across sizes and swaps the axes for a vertical bar, so one code path serves both
// orientations.
void CMenuTrackBar::Layout()
{
    const bool h = _kind.orientation == orHorizontal;
    const float along0 = h ? _x : _y, across0 = h ? _y : _x;
    auto rect = [&](float along, float across, float len_along, float len_across) {
        return h ? FRect{along, across, along + len_along, across + len_across}
                 : FRect{across, along, across + len_across, along + len_along};
    };
    if (_kind.has_back && (_dirty & 1)) {
        CStaticRectSet& q = _back.quads;
        q.Clear();
        const float piece = float(h ? _kind.back_width : _kind.back_height);
        const float piece_across = float(h ? _kind.back_height : _kind.back_width);
        const float length = (h ? _width : _height) - float(_kind.back_mg_left + _kind.back_mg_right);
        // Only whole tiles are laid, and the rest of the length stays uncovered. Example: length
        // 100 with 30-pixel tiles gives 3 tiles, leaving 10 pixels bare.
        const int count = piece > 0.0f && length > 0.0f ? int(length / piece) : 0;
        for (int i = 0; i < count; ++i)
            q.AddRect(rect(along0 + float(_kind.back_mg_left) + float(i) * piece, across0 + float(_kind.back_mg_top), piece,
                           piece_across),
                      _kind.back_tex);
    }
    if (_kind.thumb.present && (_dirty & 2)) {
        const float thumb_along = float(h ? _kind.thumb.width : _kind.thumb.height);
        const float thumb_across = float(h ? _kind.thumb.height : _kind.thumb.width);
        const float L = TrackLength();
        // With an empty range the thumb is centred on the track. Otherwise the offset is linear in
        // the position. Example: L 150, range 0..10, position 4 gives 60.
        const float offset = _max == _min ? L * 0.5f - float(int(thumb_along) / 2)
                                          : L / float(_max - _min) * float(_position - _min);
        _thumb_rect = rect(along0 + EndMargin() + offset + float(_kind.thumb_mg_right), across0 + float(_kind.thumb.mg_top),
                           thumb_along, thumb_across);
        _thumb.SetRects(_thumb_rect, _thumb_hovered ? _kind.thumb.tex_hover : _kind.thumb.tex_normal);
    }
    // All bits are cleared, including those for parts that are not present.
    _dirty = 0;
}

// The first button sits at the start of the control and the second at its far end less its own
// length, both pushed across by their mg_top. The full dirty mask makes Layout redo the back and
// the thumb for the new origin.
void CMenuTrackBar::UpdatePosition()
{
    const bool h = _kind.orientation == orHorizontal;
    const TrackBarPart* parts[2] = {&_kind.left_button, &_kind.right_button};
    for (size_t i = 0; i < 2; ++i) {
        if (!_buttons[i]) continue;
        const TrackBarPart& p = *parts[i];
        const float end_along = (h ? _x + _width : _y + _height) - float(h ? p.width : p.height);
        const float along = i == 0 ? (h ? _x : _y) : end_along;
        if (h) _buttons[i]->SetPosition(along, _y + float(p.mg_top));
        else _buttons[i]->SetPosition(_x + float(p.mg_top), along);
    }
    _caption.SetPosition(_x + _caption_dx, _y + _caption_dy);
    _dirty = 0xFF;
    Layout();
}

// This inverts Layout's placement. It returns the current position unchanged when the range is
// empty or the track has no length.
int CMenuTrackBar::ValueAt(float along) const
{
    const float L = TrackLength();
    if (_max <= _min || !(L > 0.0f)) return _position;
    // The thumb's middle stands on the value's mark (as Layout places it): the step whose mark is
    // nearest takes it.
    const int thumb = _kind.orientation == orHorizontal ? _kind.thumb.width : _kind.thumb.height;
    // Example: L 150, range 0..10, end margin 20, thumb 10, no margins; along 85 gives p = 85 - 20
    // - 5 = 60, which is value 4.
    const float p = along - EndMargin() - float(_kind.thumb_mg_right) - float(thumb) * 0.5f;
    const float value = p * float(_max - _min) / L + float(_min);
    // The negated test also sends a NaN value to the minimum.
    if (!(value > float(_min))) return _min;
    if (value >= float(_max)) return _max;
    // Rounding is to the nearest whole value; _step plays no part in dragging.
    return std::min(_max, _min + int(std::lround(value - float(_min))));
}

// The pointer is taken in control-local pixels, truncated to int. Along the track, the end margins
// at both ends are excluded, so the buttons' area does not count as the track. Across it, the
// first pixel is excluded.
bool CMenuTrackBar::IsMouseOver() const
{
    if (!g_Mouse) return false;
    const int dx = int(float(g_Mouse->GetX()) - _x);
    const int dy = int(float(g_Mouse->GetY()) - _y);
    const float m = EndMargin();
    if (_kind.orientation == orVertical)
        return dx >= 1 && float(dx) < _width && float(dy) > m && float(dy) < _height - m;
    return float(dx) > m && float(dx) < _width - m && dy >= 1 && float(dy) < _height;
}

// The buttons handle input first, so a click on them reaches OnPress before the drag test. A
// change in thumb hover only marks the thumb for relayout, which swaps its texture.
void CMenuTrackBar::ProcessInput()
{
    for (const auto& b : _buttons)
        if (b && b->IsVisible() && b->IsEnabled()) b->ProcessInput();
    if (_kind.thumb.present && g_Mouse) {
        const float mx = float(g_Mouse->GetX()), my = float(g_Mouse->GetY());
        const bool over = mx >= _thumb_rect.left && mx < _thumb_rect.right && my >= _thumb_rect.top && my < _thumb_rect.bottom;
        if (over != _thumb_hovered) {
            _thumb_hovered = over;
            _dirty |= 2;
        }
    }
    _hovered = IsMouseOver();
    // A drag starts only on the frame the button is pressed over the track. Holding the button
    // after pressing elsewhere never starts one, and leaving the track ends it.
    const bool down = g_Mouse && g_Mouse->IsButtonDown(0);
    // A drag starts with the button going down on the track and lasts while it is held there.
    if (!down || !_hovered) _dragging = false;
    else if (g_Mouse->IsButtonPressed(0)) _dragging = true;
    // The position changes and OnChange fires only when the value under the pointer differs. The
    // thumb is still relaid on every dragging frame.
    if (_dragging && _min < _max) {
        // The middle of the pixel under the pointer.
        const float along = (_kind.orientation == orHorizontal ? float(g_Mouse->GetX()) - _x : float(g_Mouse->GetY()) - _y) + 0.5f;
        const int value = ValueAt(along);
        if (value != _position) {
            _position = value;
            Changed();
        }
        _dirty |= 2;
    }
    if (_dirty) Layout();
}

// Each change of position marks the thumb and notifies the event holder, when one is set.
void CMenuTrackBar::Changed()
{
    _dirty |= 2;
    if (_events) _events->OnChange(this);
}

// A step that would leave [min, max] is dropped, not clamped. Example: range 0..10, position 3,
// step 5; the left button does nothing while the right one moves to 8.
void CMenuTrackBar::OnPress(CBaseControl* control)
{
    if (!_enabled) return;
    int next = _position;
    if (_buttons[0] && control == _buttons[0].get() && _position - _step >= _min) next = _position - _step;
    if (_buttons[1] && control == _buttons[1].get() && _position + _step <= _max) next = _position + _step;
    if (next == _position) return;
    _position = next;
    Changed();
    Layout();
}

// Out-of-range values are clamped first. Setting the current value sends no event.
void CMenuTrackBar::SetPosition(int v)
{
    v = std::max(_min, std::min(v, _max));
    if (v == _position) return;
    _position = v;
    Changed();
    Layout();
}

// The maximum cannot go below the minimum, and the position is pulled down to it. OnChange fires
// even when nothing moved.
void CMenuTrackBar::SetMax(int v)
{
    _max = std::max(v, _min);
    if (_position > _max) _position = _max;
    if (_events) _events->OnChange(this);
    _dirty = 0xFF;
    Layout();
}

// The mirror of SetMax: the minimum cannot pass the maximum, and the position is pushed up to it.
void CMenuTrackBar::SetMin(int v)
{
    _min = std::min(v, _max);
    if (_position < _min) _position = _min;
    if (_events) _events->OnChange(this);
    _dirty = 0xFF;
    Layout();
}

// When the base call reports no change, nothing else happens. Otherwise the buttons follow the new
// state, and disabling ends any drag.
bool CMenuTrackBar::SetEnabled(bool enabled)
{
    if (!CBaseControl::SetEnabled(enabled)) return false;
    for (const auto& b : _buttons)
        if (b) b->SetEnabled(enabled);
    if (!enabled) _dragging = false;
    return true;
}

// Hiding drops any drag or button press in progress.
bool CMenuTrackBar::SetVisible(bool visible)
{
    if (!CBaseControl::SetVisible(visible)) return false;
    if (!visible) CancelInput();
    return true;
}

void CMenuTrackBar::CancelInput()
{
    CBaseControl::CancelInput();
    _dragging = false;
    for (const auto& b : _buttons)
        if (b) b->CancelInput();
}

// Drawing order is back, thumb, buttons, then caption. The caption index is position - min; the
// label is set again only when the index changes. An index outside the list keeps the last label,
// and nothing is drawn until some label has been set.
void CMenuTrackBar::Update()
{
    if (!_visible) return;
    if (_dirty) Layout();
    if (_kind.has_back) _back.Draw();
    if (_kind.thumb.present) _thumb.Draw();
    for (const auto& b : _buttons)
        if (b) b->Update();
    if (!_captions.empty()) {
        const int index = _position - _min;
        if (index != _caption_shown && index >= 0 && size_t(index) < _captions.size()) {
            _caption.SetLabel(_captions[size_t(index)]);
            _caption_shown = index;
        }
        if (_caption_shown >= 0) _caption.Draw();
    }
}

// ---------------------------------------------------------------------------------------------
// CMenuProgressBar

CMenuProgressBar::CMenuProgressBar(IControlHolder* container, IEventHolder* events) : CBaseControl(container, events) {}

CMenuProgressBar::~CMenuProgressBar() = default;

// The limits are read after LoadKind. They must satisfy min < max and min <= pos <= max, or VERIFY
// fails. The target starts at the position, so the bar does not glide on load.
bool CMenuProgressBar::Load(const CXMLNode& node)
{
    CBaseControl::Load(node);
    const int kind = node.GetIntAttribute("kind", 0);
    LoadKind(kind);
    _min_pos = node.GetIntAttribute("min", 0);
    _max_pos = node.GetIntAttribute("max", 100);
    _pos = node.GetIntAttribute("pos", _min_pos);
    VERIFY(_min_pos < _max_pos);
    VERIFY(_pos <= _max_pos);
    VERIFY(_min_pos <= _pos);
    _target = _pos;
    const std::string color = node.GetAttribute("color", "FFFFFFFF");
    // The colour is hex ARGB. Text strtoul cannot parse yields 0.
    _color = uint32_t(std::strtoul(color.c_str(), nullptr, 16));
    _dirty = 0xFF;
    return true;
}

// The cast to size_t turns a negative kind into a huge index, so the VERIFY rejects it too. Every
// indicator except the linear one needs at least one discrete.
void CMenuProgressBar::LoadKind(int kind)
{
    const auto& kinds = CControlKinds::Instance().ProgressBars();
    VERIFY((size_t)kind < kinds.size() && "Invalid progressbar kind!");
    _pb_desc = kinds[size_t(kind)];
    if (_pb_desc.indicator != pitLinear) VERIFY(!_pb_desc.discretes.empty());
    Setup();
}

void CMenuProgressBar::Setup()
{
    // The tip sprite is built only when the description has one, and it stays hidden until
    // Regenerate decides to show it. _last_percent = -1 makes the next Regenerate apply the colour
    // and size maps.
    _background.Bind(_pb_desc.skin.texture);
    ClearPieces();
    _tip.reset();
    if (_pb_desc.has_top_bar) {
        _tip = std::make_shared<CSprite>();
        _tip->Init(0, 0, _pb_desc.top_bar);
        _tip->SetVisible(false);
    }
    _last_percent = -1;
    _dirty = 0xFF;
    UpdatePosition();
}

// The tip's remembered point is set to a value no real point equals, so Regenerate moves the tip
// again. All pieces are rebuilt at the next Regenerate.
void CMenuProgressBar::UpdatePosition()
{
    BuildSkin(_background.quads, FRect{_x, _y, _x + _width, _y + _height}, _pb_desc.skin);
    _tip_x = _tip_y = -1e9f;
    _dirty = 0xFF;
}

// It drops the drawn pieces and the sprite cache. Pieces are laid again only when a later change
// marks the bar dirty.
void CMenuProgressBar::Reset() { ClearPieces(); }

// Limits are not checked here; Regenerate reconciles them through dfLimits.
void CMenuProgressBar::SetMinPos(int v)
{
    _min_pos = v;
    _dirty |= dfLimits;
}

void CMenuProgressBar::SetMaxPos(int v)
{
    _max_pos = v;
    _dirty |= dfLimits;
}

// The value is clamped to [min, max], with max taken as at least min. With _step 0 the bar jumps
// at once; otherwise Regenerate moves _pos toward _target by _step on each update.
void CMenuProgressBar::SetPos(int v)
{
    v = std::max(_min_pos, std::min(v, std::max(_min_pos, _max_pos)));
    if (v == _target) return;
    _target = v;
    if (_step == 0) _pos = v;
    _dirty |= dfPos;
}

// The difference is taken in 64 bits so a wide int range cannot overflow. Example: range 0..200,
// position 50 gives 25.
float CMenuProgressBar::GetPercent() const
{
    const int64_t range = int64_t(_max_pos) - _min_pos;
    if (range <= 0) return 0.0f;
    return float(double(int64_t(_pos) - _min_pos) / double(range) * 100.0);
}

// The number of discretes reached, proportional to the position. Example: 4 discretes, range
// 0..100, position 60 gives 240 / 100 = 2.
int64_t CMenuProgressBar::ReachedDiscretes() const
{
    const int64_t n = int64_t(_pb_desc.discretes.size());
    const int64_t range = int64_t(_max_pos) - _min_pos;
    if (n == 0 || range <= 0) return 0;
    return std::clamp((int64_t(_pos) - _min_pos) * n / range, int64_t(0), n);
}

// Pieces are cached by slot. Slot i reuses its old sprite when the texture matches, otherwise a
// new one replaces it. The current colour is applied on each call, so colour-map changes reach
// reused sprites.
CSpritePtr CMenuProgressBar::MakePiece(const GraphicsDesc& desc, const FRect& rect, const FRect& tex)
{
    // The piece laid at this place before is laid again when it has the texture.
    const size_t i = _pieces.size();
    CSpritePtr piece;
    if (i < _made_pieces.size() && _made_pieces[i].first == desc.texture) {
        piece = _made_pieces[i].second;
        piece->SetRects(rect, tex);
    } else {
        piece = std::make_shared<CSprite>(rect, tex);
        piece->SetTexture(desc.texture);
        if (i < _made_pieces.size()) _made_pieces[i] = {desc.texture, piece};
        else _made_pieces.emplace_back(desc.texture, piece);
    }
    piece->SetColor(_color);
    _pieces.push_back(piece);
    return piece;
}

void CMenuProgressBar::ClearPieces()
{
    _pieces.clear();
    _made_pieces.clear();
}

// Example: horizontal, width 210, dis_x 5, picture 100 wide, 25 percent. Room is 200, so filled is
// 50 screen pixels showing cut = 100 * 50 / 200 = 25 texture units.
void CMenuProgressBar::GenerateLinear()
{
    const ProgressDiscrete& d = _pb_desc.discretes.front();
    const FRect full_tex = TexRect(d.graphics);
    const bool h = _pb_desc.orientation == orHorizontal;
    // The fill spans the control between equal margins at both ends (the discrete's offset), so a
    // picture wider or taller than the control is squeezed into it instead of running past the
    // frame; a control without a size shows the picture at its own size.
    const float tex_along = h ? full_tex.Width() : full_tex.Height();
    const float tex_across = h ? full_tex.Height() : full_tex.Width();
    const float room_along = h ? _width - 2.0f * d.dis_x : _height - 2.0f * d.dis_y;
    const float room_across = h ? _height - 2.0f * d.dis_y : _width - 2.0f * d.dis_x;
    const float full = room_along > 0.0f ? std::floor(room_along) : tex_along;
    const float across = room_across > 0.0f ? std::min(tex_across, std::floor(room_across)) : tex_across;
    const int filled = int(full * GetPercent() / 100.0f);
    // At zero fill nothing is drawn.
    if (filled <= 0 || !(full > 0.0f)) return;
    const float cut = tex_along * float(filled) / full;
    const float left = _x + d.dis_x, top = _y + d.dis_y;
    FRect tex = full_tex;
    if (h) {
        tex.right = tex.left + cut;
        tex.bottom = tex.top + across;
        MakePiece(d.graphics, FRect{left, top, left + float(filled), top + across}, tex);
    } else {
        // A vertical bar fills from the bottom, so both the texture cut and the screen rectangle
        // are anchored at their lower edge.
        tex.top = tex.bottom - cut;
        tex.right = tex.left + across;
        const float y = top + full - float(filled);
        MakePiece(d.graphics, FRect{left, y, left + across, y + float(filled)}, tex);
    }
}

// One picture is repeated at its own size along the room left after the skin's corners and the
// discrete's offset. Example: length 100, pitch 10, range 0..100, position 45 gives 4.5, so 4
// pieces. A vertical bar stacks them from the bottom up.
void CMenuProgressBar::GenerateDiscreteSingle()
{
    const ProgressDiscrete& d = _pb_desc.discretes.front();
    const SkinDesc& s = _pb_desc.skin;
    const bool h = _pb_desc.orientation == orHorizontal;
    const float length = h ? _width - float(s.top_left.width + s.top_right.width) - d.dis_x
                           : _height - float(s.top_left.height + s.bottom_left.height) - d.dis_y;
    const float pitch = h ? DescWidth(d.graphics) : DescHeight(d.graphics);
    const int64_t range = int64_t(_max_pos) - _min_pos;
    if (!(pitch > 0.0f) || !(length > 0.0f) || range <= 0) return;
    const int64_t fit = int64_t(length / pitch);
    const int64_t count = std::clamp(int64_t(double(int64_t(_pos) - _min_pos) * (double(length) / double(range)) / pitch), int64_t(0), fit);
    const float w = DescWidth(d.graphics), hgt = DescHeight(d.graphics);
    for (int64_t i = 0; i < count; ++i) {
        const float along = float(i) * pitch;
        const FRect rect = h ? FRect{_x + d.dis_x + along, _y + d.dis_y, _x + d.dis_x + along + w, _y + d.dis_y + hgt}
                             : FRect{_x + d.dis_x, _y + _height - d.dis_y - along - pitch, _x + d.dis_x + w,
                                     _y + _height - d.dis_y - along};
        MakePiece(d.graphics, rect, TexRect(d.graphics));
    }
}

// Each reached discrete is drawn at its own offset and size, with its corner truncated to whole
// pixels.
void CMenuProgressBar::GenerateDiscreteMultiple()
{
    const int64_t count = ReachedDiscretes();
    for (int64_t i = 0; i < count; ++i) {
        const ProgressDiscrete& d = _pb_desc.discretes[size_t(i)];
        const float left = float(int(_x + d.dis_x)), top = float(int(_y + d.dis_y));
        MakePiece(d.graphics, FRect{left, top, left + DescWidth(d.graphics), top + DescHeight(d.graphics)},
                  TexRect(d.graphics));
    }
}

// Only the last reached discrete is drawn, stretched to the control's size. Nothing is drawn
// before the first is reached.
void CMenuProgressBar::GenerateMultiImage()
{
    const int64_t k = ReachedDiscretes();
    if (k == 0) return;
    const ProgressDiscrete& d = _pb_desc.discretes[size_t(k - 1)];
    const float left = _x + d.dis_x, top = _y + d.dis_y;
    MakePiece(d.graphics, FRect{left, top, left + _width, top + _height}, TexRect(d.graphics));
}

// The steps run in a fixed order: limits are made consistent, _pos moves toward _target, the
// colour is chosen, then the pieces and the tip are rebuilt from the new position.
void CMenuProgressBar::Regenerate()
{
    if (!_dirty) return;
    if (_dirty & dfLimits) {
        _max_pos = std::max(_max_pos, _min_pos);
        _pos = std::clamp(_pos, _min_pos, _max_pos);
        _target = std::clamp(_target, _min_pos, _max_pos);
    }
    if (_pos != _target) {
        const int64_t d = int64_t(_target) - _pos;
        // Example: position 10, target 25, step 6 moves through 16 and 22 to 25. The last move
        // snaps, so the target is never overshot.
        _pos = (_step <= 0 || std::llabs(d) <= _step) ? _target : _pos + (d > 0 ? _step : -_step);
    }
    const int percent = int(GetPercent());
    if (!_pb_desc.color_map.empty() && percent != _last_percent) {
        // lower_bound picks the first stage whose key is at least the percent. Example: keys 30,
        // 70 and 100 with 45 percent use 70's colour. Above every key the colour is kept.
        const auto stage = _pb_desc.color_map.lower_bound(percent);
        if (stage != _pb_desc.color_map.end()) _color = stage->second;
    }
    // The pieces made so far are laid again (MakePiece).
    _pieces.clear();
    if (!_pb_desc.discretes.empty()) {
        switch (_pb_desc.indicator) {
        case pitLinear: GenerateLinear(); break;
        case pitDiscreteSingle: GenerateDiscreteSingle(); break;
        case pitDiscreteMultiple: GenerateDiscreteMultiple(); break;
        case pitMultiImage: GenerateMultiImage(); break;
        default: GetLog().Error("Error: unknown progress bar type"); break;
        }
    }
    if (_tip) {
        // The tip is hidden at both limits.
        _tip_shown = _pos != _min_pos && _pos != _max_pos;
        _tip->SetVisible(_tip_shown);
        if (_tip_shown) {
            if (percent != _last_percent) {
                const auto stage = _pb_desc.size_map.lower_bound(percent);
                if (stage != _pb_desc.size_map.end()) _tip->SetSize(stage->second.first, stage->second.second);
            }
            float x = 0.0f, y = 0.0f;
            GetTipPosition(x, y);
            x += _pb_desc.top_offset_x;
            y += _pb_desc.top_offset_y;
            // The tip is moved only when its point changes, and it is centred on that point.
            if (x != _tip_x || y != _tip_y) {
                _tip_x = x;
                _tip_y = y;
                _tip->SetPosition(x - _tip->GetWidth() / 2.0f, y - _tip->GetHeight() / 2.0f);
            }
        }
    }
    _last_percent = percent;
    // A bar gliding toward its target goes on at the next update.
    _dirty = _pos != _target ? uint32_t(dfPos) : 0u;
}

// The tip follows the last piece's leading edge: the middle of its right side when horizontal, the
// middle of its top when vertical. With no pieces it falls back to the first discrete's area, or
// else to the control's left edge.
void CMenuProgressBar::GetTipPosition(float& x, float& y) const
{
    FRect r;
    if (!_pieces.empty()) {
        r = _pieces.back()->GetRect();
    } else if (!_pb_desc.discretes.empty()) {
        const ProgressDiscrete& d = _pb_desc.discretes.front();
        r = FRect{_x + d.dis_x, _y + d.dis_y, _x + d.dis_x + DescWidth(d.graphics), _y + d.dis_y + DescHeight(d.graphics)};
    } else {
        r = FRect{_x, _y, _x, _y + _height};
    }
    if (_pb_desc.orientation == orHorizontal) {
        x = r.right;
        y = r.top + r.Height() / 2.0f;
    } else {
        x = r.left + r.Width() / 2.0f;
        y = r.top;
    }
}

// Regenerate runs even while hidden, so a glide keeps going. The drawing order is background,
// pieces, then tip.
void CMenuProgressBar::Update()
{
    Regenerate();
    if (!_visible) return;
    _background.Draw();
    for (const CSpritePtr& p : _pieces) p->Draw();
    if (_tip_shown && _tip) _tip->Draw();
}
