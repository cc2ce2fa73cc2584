#include "game/game_notice.h"

#include "engine/base/engine_log.h"
#include "engine/core/engine_scene.h"
#include "gui/gui_kinds.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <cmath>

namespace {

// About four seconds at full strength: long enough to be read once.
constexpr int kHold = 240;
// The room between the text and the edge of its board: little above and below, so that its two lines
// fit the narrowest free band of a screen.
constexpr float kPadX = 12.0f;
constexpr float kPadY = 4.0f;
// The panel kind of the board: the light boards the dialogs show their figures on.
constexpr int kBackingKind = 1;

bool SameShown(const std::vector<ShownRect>& a, const std::vector<ShownRect>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ShownRect& x, const ShownRect& y) {
        return x.kind == y.kind && x.rect.left == y.rect.left && x.rect.top == y.rect.top &&
               x.rect.right == y.rect.right && x.rect.bottom == y.rect.bottom;
    });
}

const SkinDesc& BackingSkin()
{
    bool bad = false;
    return PickKind(CControlKinds::Instance().Panels(), kBackingKind, bad).skin;
}

} // namespace

void CSaveFailureNotice::Measure()
{
    CStaticLabel laid;
    laid.SetLabel(_label);
    laid.Rebuild();
    const FRect box = laid.GetBoundingBox();
    // The board's sides are its corners and whole pieces of its borders between them.
    const SkinDesc& skin = BackingSkin();
    auto whole = [](float size, float corners, float piece) {
        piece = std::max(1.0f, piece);
        return corners + std::ceil(std::max(0.0f, size - corners) / piece) * piece;
    };
    _width = whole(box.Width() + std::max(0.0f, float(_label.style.shadow_offset_x)) + 2 * kPadX,
                   float(skin.top_left.width + skin.top_right.width), float(skin.top.width));
    _height = whole(box.Height() + std::max(0.0f, float(_label.style.shadow_offset_y)) + 2 * kPadY,
                    float(skin.top_left.height + skin.bottom_left.height), float(skin.left.height));
}

FRect CSaveFailureNotice::GetBox() const
{
    return FRect{_x - _width / 2, _y - _height / 2, _x + _width / 2, _y + _height / 2};
}

bool CSaveFailureNotice::Stands() const
{
    switch (_tier) {
    case 0: return BoxHidesNothing(_shown, _width, _height, _x, _y, kGap, true);
    case 1: return BoxHidesNothing(_shown, _width, _height, _x, _y, kGap, false);
    // Where it hides the least, while the screen it was placed on stays.
    case 2: return _still > 0;
    default: return false;
    }
}

bool CSaveFailureNotice::Place()
{
    if (Stands()) {
        _waited = 0;
        return true;
    }
    if (_still < kSettleFrames && _waited < kLongestWait) {
        ++_waited;
        return false;
    }
    _waited = 0;
    const float near_x = _tier >= 0 ? _x : kScreenRect.Width() / 2;
    const float near_y = _tier >= 0 ? _y : kScreenRect.Height() / 2;
    _tier = -1;
    for (int tier = 0; tier < 2 && _tier < 0; ++tier)
        if (FindFreePlace(_shown, _width, _height, near_x, near_y, kGap, tier == 0, _x, _y)) _tier = tier;
    if (_tier < 0) {
        _tier = 2;
        FindLeastHiddenPlace(_shown, _width, _height, near_x, near_y, _x, _y);
    }
    _backing.Bind(BackingSkin().texture);
    BuildSkin(_backing.quads, GetBox(), BackingSkin());
    return true;
}

void CSaveFailureNotice::Draw()
{
    // What the screen shows is followed on every frame, so that a notice due on a screen that stands
    // still takes its place at once.
    const std::vector<ShownRect>& shown = ShownOnFrame();
    if (SameShown(shown, _shown)) {
        _still = std::min(_still + 1, kSettleFrames);
    } else {
        _shown = shown;
        _still = 0;
    }
    _drawn = false;
    if (!_message.IsActive() && TakeSaveFailureNotice()) {
        GetLog().Warning("Warning: the player is told that the game could not be saved.");
        _message.SetHold(kHold);
        _message.SetMessage("Save_failed");
        _label = _message.GetLabel();
        Measure();
        _tier = -1;
        _waited = 0;
        _message.Start();
    }
    if (!_message.IsActive()) return;
    // Counted in frames: the notice lasts as long on a still screen as on a moving one.
    KeepFrameRate();
    // Held hidden, its time does not run.
    if (!Place()) return;
    _drawn = true;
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
