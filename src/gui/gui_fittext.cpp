/*
 * Shrinks a label's text height one pixel at a time until its laid-out width fits the room. A
 * string that still overflows at the smallest allowed height is then cut by binary search to the
 * longest beginning that fits with the ellipsis.
 */
#include "gui/gui_fittext.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The ellipsis of the game's 8-bit text.
constexpr const char* kEllipsis = "\x85";

void SetHeight(CStaticLabel& label, float height)
{
    TextStyle style = label.GetLabel().style;
    style.height = height;
    label.SetTextStyle(style);
    label.Rebuild();
}

bool Fits(CStaticLabel& label, float room) { return label.GetBoundingBox().Width() <= room; }

} // namespace

float FitLabelToWidth(CStaticLabel& label, float full_height, float room, float least_text_share)
{
    SetHeight(label, full_height);
    if (room <= 0.0f || Fits(label, room)) return full_height;
    const bool text = label.GetParam1().GetKind() == CParamValue::pvString;
    // With a full height of 20 and the 0.75 share, text stops shrinking at floor(15) = 15 px,
    // while a non-string value may go down to 4 px.
    const float least = text ? std::max(4.0f, std::floor(full_height * least_text_share)) : 4.0f;
    float height = full_height;
    while (!Fits(label, room) && height > least) {
        height -= 1.0f;
        SetHeight(label, height);
    }
    if (!text || Fits(label, room)) return height;

    // The longest beginning of the text that fits with the ellipsis after it.
    const std::string whole = label.GetParam1().GetText();
    const CParamValue second = label.GetParam2();
    size_t lo = 0, hi = whole.size();
    while (lo < hi) {
        // Rounding up makes mid at least lo + 1, so each pass narrows the range and the loop ends;
        // if lo ends at 0, only the ellipsis is shown.
        const size_t mid = (lo + hi + 1) / 2;
        label.SetParams(CParamValue(whole.substr(0, mid) + kEllipsis), second);
        label.Rebuild();
        if (Fits(label, room)) lo = mid;
        else hi = mid - 1;
    }
    label.SetParams(CParamValue(whole.substr(0, lo) + kEllipsis), second);
    label.Rebuild();
    return height;
}
