#include "game/game_notice.h"

#include "engine/base/engine_log.h"
#include "engine/core/engine_scene.h"
#include "gui/gui_kinds.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// About four seconds at full strength: long enough to be read once.
constexpr int kHold = 240;
// The room between the text and the edge of its board.
constexpr float kPadX = 12.0f;
constexpr float kPadY = 8.0f;
// The panel kind of the board: the light boards the dialogs show their figures on.
constexpr int kBackingKind = 1;
// Each smaller height of the text is this much smaller.
constexpr float kHeightStep = 2.0f;

bool SameShown(const std::vector<ShownRect>& a, const std::vector<ShownRect>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ShownRect& x, const ShownRect& y) {
        return x.kind == y.kind && x.rect.left == y.rect.left && x.rect.top == y.rect.top &&
               x.rect.right == y.rect.right && x.rect.bottom == y.rect.bottom;
    });
}

std::vector<std::string> Words(const std::string& text)
{
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), '|', ' ');
    std::istringstream in(spaced);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

const SkinDesc& BackingSkin()
{
    bool bad = false;
    return PickKind(CControlKinds::Instance().Panels(), kBackingKind, bad).skin;
}

} // namespace

CSaveFailureNotice::Shape CSaveFailureNotice::Measure(float height, const std::string& text) const
{
    TextLabel label = _label;
    label.text = text;
    label.param_count = 0;
    label.style.height = height;
    CStaticLabel laid;
    laid.SetLabel(label);
    laid.Rebuild();
    const FRect box = laid.GetBoundingBox();
    Shape shape;
    shape.height = height;
    shape.text = text;
    // The board's sides are its corners and whole pieces of its borders between them.
    const SkinDesc& skin = BackingSkin();
    auto whole = [](float size, float corners, float piece) {
        piece = std::max(1.0f, piece);
        return corners + std::ceil(std::max(0.0f, size - corners) / piece) * piece;
    };
    shape.width = whole(box.Width() + std::max(0.0f, float(label.style.shadow_offset_x)) + 2 * kPadX,
                        float(skin.top_left.width + skin.top_right.width), float(skin.top.width));
    shape.box_height = whole(box.Height() + std::max(0.0f, float(label.style.shadow_offset_y)) + 2 * kPadY,
                             float(skin.top_left.height + skin.bottom_left.height), float(skin.left.height));
    return shape;
}

std::vector<CSaveFailureNotice::Shape> CSaveFailureNotice::Shapes() const
{
    const std::string& own_text = _label.text;
    std::vector<std::string> own_lines;
    for (size_t from = 0;;) {
        const size_t bar = own_text.find('|', from);
        own_lines.push_back(own_text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    std::string one_line;
    for (const std::string& w : Words(own_text)) one_line += (one_line.empty() ? "" : " ") + w;

    std::vector<Shape> shapes;
    auto add = [&](float height, const std::string& text) {
        if (std::none_of(shapes.begin(), shapes.end(),
                         [&](const Shape& s) { return s.height == height && s.text == text; }))
            shapes.push_back(Measure(height, text));
    };
    const float own = _label.style.height;
    // Its own lines, nearly as large as its own height, read best.
    for (float height = own; height >= own * 0.8f; height -= kHeightStep) add(height, own_text);
    for (float height = own;; height = std::max(kSmallestHeight, height - kHeightStep)) {
        add(height, own_text);
        const Shape line = Measure(height, one_line);
        add(height, one_line);
        // Narrower lines: each of its own lines broken between words, to about a third, a quarter, a
        // fifth of the whole.
        for (int parts = 3; parts <= 5; ++parts) {
            const float most = (line.width - 2 * kPadX) / float(parts) * 1.2f;
            std::string text;
            for (const std::string& own_line : own_lines) {
                std::string current;
                for (const std::string& w : Words(own_line)) {
                    const std::string longer = current.empty() ? w : current + " " + w;
                    if (!current.empty() && Measure(height, longer).width - 2 * kPadX > most) {
                        text += (text.empty() ? "" : "|") + current;
                        current = w;
                    } else {
                        current = longer;
                    }
                }
                text += (text.empty() ? "" : "|") + current;
            }
            add(height, text);
        }
        if (height <= kSmallestHeight) break;
    }
    return shapes;
}

FRect CSaveFailureNotice::GetBox() const
{
    return FRect{_x - _shape.width / 2, _y - _shape.box_height / 2, _x + _shape.width / 2, _y + _shape.box_height / 2};
}

void CSaveFailureNotice::Place()
{
    const std::vector<ShownRect>& shown = ShownOnFrame();
    if (_tier >= 0 && SameShown(shown, _shown)) return;
    _shown = shown;
    // Where it stands stays while that is as free as it was.
    if (_tier == 0 && BoxHidesNothing(shown, _shape.width, _shape.box_height, _x, _y, kGap, true)) return;
    if (_tier == 1 && BoxHidesNothing(shown, _shape.width, _shape.box_height, _x, _y, kGap, false)) return;
    const float near_x = _tier >= 0 ? _x : kScreenRect.Width() / 2;
    const float near_y = _tier >= 0 ? _y : kScreenRect.Height() / 2;
    if (_shapes.empty()) _shapes = Shapes();
    const std::vector<Shape>& shapes = _shapes;
    bool found = false;
    for (int tier = 0; tier < 2 && !found; ++tier)
        for (const Shape& shape : shapes)
            if (FindFreePlace(shown, shape.width, shape.box_height, near_x, near_y, kGap, tier == 0, _x, _y)) {
                _shape = shape;
                _tier = tier;
                found = true;
                break;
            }
    if (!found) {
        _shape = shapes.back();
        _tier = 2;
        FindLeastHiddenPlace(shown, _shape.width, _shape.box_height, near_x, near_y, _x, _y);
    }
    _message.SetTargetHeight(int(_shape.height));
    _message.SetLines(_shape.text);
    _backing.Bind(BackingSkin().texture);
    BuildSkin(_backing.quads, GetBox(), BackingSkin());
}

void CSaveFailureNotice::Draw()
{
    if (!_message.IsActive() && TakeSaveFailureNotice()) {
        GetLog().Warning("Warning: the player is told that the game could not be saved.");
        _message.SetHold(kHold);
        _message.SetMessage("Save_failed");
        _label = _message.GetLabel();
        _shapes.clear();
        _tier = -1;
        _message.Start();
    }
    if (!_message.IsActive()) return;
    // Counted in frames: the notice lasts as long on a still screen as on a moving one.
    KeepFrameRate();
    Place();
    _backing.quads.SetColor((_message.GetAlpha() << 24) | 0xFFFFFFu);
    _backing.Draw();
    // The text, at the height it has grown to, stands in the middle of its board.
    _message.Rebuild();
    const FRect text = _message.GetBoundingBox();
    const TextStyle& style = _message.GetLabel().style;
    const float shadow_x = std::max(0.0f, float(style.shadow_offset_x));
    const float shadow_y = std::max(0.0f, float(style.shadow_offset_y));
    _message.Move(std::round(_x - (text.left + text.right + shadow_x) / 2),
                  std::round(_y - (text.top + text.bottom + shadow_y) / 2));
    _message.Update();
}

CSaveFailureNotice& GetSaveFailureNotice()
{
    static CSaveFailureNotice notice;
    return notice;
}
