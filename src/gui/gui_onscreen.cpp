/*
 * Keeps a per-frame list of the rectangles drawn on screen and finds places for a box, such as a
 * notice, that cover none of them or as little as possible. Drawing code calls NoteShown,
 * NoteShownText or NoteShownControl; the list lives in one static and is emptied lazily whenever
 * the scene's frame number differs from the recorded one. Readers take ShownOnFrame and pass it to
 * BoxHidesNothing, FindFreePlace or FindLeastHiddenPlace, which try candidate centres nearest the
 * wanted point first. Kept rectangles always block a place, and Surface ones block it only when
 * the caller asks.
 */
#include "gui/gui_onscreen.h"

#include "engine/core/engine_scene.h"
#include "gui/gui_controls.h"
#include "gui/gui_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct FrameNotes {
    uint64_t frame = 0;
    std::vector<ShownRect> rects;
};

FrameNotes& Notes()
{
    static FrameNotes notes;
    return notes;
}

// A frame never shows this many things: past it the notes of frames built without a scene (tests)
// start anew rather than grow.
constexpr size_t kMaxNotes = 4096;

bool Overlap(const FRect& a, const FRect& b)
{
    // The comparisons are strict, so rectangles that only share an edge do not overlap, which lets
    // Candidates place a box flush against a neighbour.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

float OverlapArea(const FRect& a, const FRect& b)
{
    const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const float h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0.0f;
}

FRect BoxAt(float width, float height, float x, float y, float gap)
{
    return FRect{x - width / 2 - gap, y - height / 2 - gap, x + width / 2 + gap, y + height / 2 + gap};
}

bool OnScreen(float width, float height, float x, float y)
{
    // The gap is not counted here: only the box itself must stay on the screen.
    const FRect box = BoxAt(width, height, x, y, 0.0f);
    return box.left >= kScreenRect.left && box.top >= kScreenRect.top && box.right <= kScreenRect.right &&
           box.bottom <= kScreenRect.bottom;
}

} // namespace

void NoteShown(const FRect& rect, EShownKind kind)
{
    FrameNotes& notes = Notes();
    // The first note of a new frame drops the previous frame's list.
    if (notes.frame != SceneFrameNumber() || notes.rects.size() >= kMaxNotes) {
        notes.rects.clear();
        notes.frame = SceneFrameNumber();
    }
    // Empty or inverted rectangles are not kept, so they never block a place.
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    notes.rects.push_back(ShownRect{rect, kind});
}

void NoteShownText(CStaticLabel& text)
{
    // Rebuilt first so the bounding box matches the label's current text and style.
    text.Rebuild();
    if (text.GetText().empty()) return;
    FRect box = text.GetBoundingBox();
    const TextStyle& style = text.GetLabel().style;
    if (style.shadow) {
        // Only positive shadow offsets widen the box, to the right and to the bottom.
        box.right += std::max(0.0f, float(style.shadow_offset_x));
        box.bottom += std::max(0.0f, float(style.shadow_offset_y));
    }
    NoteShown(box);
}

void NoteShownControl(CBaseControl& control)
{
    if (!control.IsVisible()) return;
    if (dynamic_cast<CMenuPageControl*>(&control)) return;   // its page is a dialog of its own
    if (auto* label = dynamic_cast<CMenuLabel*>(&control)) {
        NoteShownText(label->GetLabel());
        return;
    }
    const FRect rect{control.GetX(), control.GetY(), control.GetX() + control.GetWidth(),
                     control.GetY() + control.GetHeight()};
    if (dynamic_cast<CMenuPanel*>(&control)) {
        // A panel is noted as a Surface, which blocks placement only when the caller asks for
        // surfaces.
        NoteShown(rect, EShownKind::Surface);
        return;
    }
    // The backdrop of a whole screen.
    if (rect.left <= kScreenRect.left && rect.top <= kScreenRect.top && rect.right >= kScreenRect.right &&
        rect.bottom >= kScreenRect.bottom)
        return;
    NoteShown(rect);
}

const std::vector<ShownRect>& ShownOnFrame()
{
    FrameNotes& notes = Notes();
    if (notes.frame != SceneFrameNumber()) {
        notes.rects.clear();
        notes.frame = SceneFrameNumber();
    }
    return notes.rects;
}

void ForgetShown() { Notes().rects.clear(); }

bool BoxHidesNothing(const std::vector<ShownRect>& shown, float width, float height, float x, float y, float gap,
                     bool surfaces)
{
    // A box that is partly off the screen is refused before any overlap is checked.
    if (!OnScreen(width, height, x, y)) return false;
    const FRect box = BoxAt(width, height, x, y, gap);
    for (const ShownRect& s : shown)
        if ((surfaces || s.kind == EShownKind::Kept) && Overlap(box, s.rect)) return false;
    return true;
}

namespace {

struct Candidate {
    float x, y, distance;
};

// Candidate centres, nearest first: a grid over the screen, and every place where the box touches an
// edge of something shown or of the screen (where the free room between two things is just as large
// as the box, a grid may miss it).
std::vector<Candidate> Candidates(const std::vector<ShownRect>& shown, float width, float height, float near_x,
                                  float near_y, float gap)
{
    constexpr float kStep = 16.0f;
    const float half_w = width / 2, half_h = height / 2;
    // Besides the 16-px grid, the wanted point and the two positions flush with the screen's edges
    // are tried.
    std::vector<float> xs{near_x, half_w, kScreenRect.right - half_w}, ys{near_y, half_h, kScreenRect.bottom - half_h};
    for (float x = half_w; x <= kScreenRect.right - half_w; x += kStep) xs.push_back(x);
    for (float y = half_h; y <= kScreenRect.bottom - half_h; y += kStep) ys.push_back(y);
    // Past an edge by a whole pixel, so that a box of a whole size stands on whole pixels.
    for (const ShownRect& s : shown) {
        // For a width of 30, a gap of 4 and a thing whose right edge is at 100: ceil(100 + 4 + 15)
        // = 119, so the box's left edge plus its gap lands on 100.
        xs.push_back(std::ceil(s.rect.right + gap + half_w));
        xs.push_back(std::floor(s.rect.left - gap - half_w));
        ys.push_back(std::ceil(s.rect.bottom + gap + half_h));
        ys.push_back(std::floor(s.rect.top - gap - half_h));
    }
    for (std::vector<float>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    std::vector<Candidate> candidates;
    candidates.reserve(xs.size() * ys.size());
    for (float x : xs)
        for (float y : ys)
            if (OnScreen(width, height, x, y))
                candidates.push_back({x, y, (x - near_x) * (x - near_x) + (y - near_y) * (y - near_y)});
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Ties in distance go to the smaller y, then the smaller x, so the choice does not depend
        // on the order of the notes.
        return a.distance != b.distance ? a.distance < b.distance : (a.y != b.y ? a.y < b.y : a.x < b.x);
    });
    return candidates;
}

} // namespace

bool FindFreePlace(const std::vector<ShownRect>& shown, float width, float height, float near_x, float near_y,
                   float gap, bool surfaces, float& x, float& y)
{
    // The largest things first: most places are refused by one of them.
    std::vector<ShownRect> sorted;
    sorted.reserve(shown.size());
    for (const ShownRect& s : shown)
        if (surfaces || s.kind == EShownKind::Kept) sorted.push_back(s);
    std::sort(sorted.begin(), sorted.end(), [](const ShownRect& a, const ShownRect& b) {
        return a.rect.Width() * a.rect.Height() > b.rect.Width() * b.rect.Height();
    });
    // Candidates still come from every shown rectangle, so the edges of surfaces are tried too;
    // sorted already holds only the blocking rectangles, so true is passed.
    for (const Candidate& c : Candidates(shown, width, height, near_x, near_y, gap))
        if (BoxHidesNothing(sorted, width, height, c.x, c.y, gap, true)) {
            x = c.x;
            y = c.y;
            return true;
        }
    // x and y are left unchanged when no candidate is free.
    return false;
}

void FindLeastHiddenPlace(const std::vector<ShownRect>& shown, float width, float height, float near_x,
                          float near_y, float& x, float& y)
{
    // The wanted point pulled onto the screen is the answer when no candidate exists.
    x = std::clamp(near_x, width / 2, kScreenRect.right - width / 2);
    y = std::clamp(near_y, height / 2, kScreenRect.bottom - height / 2);
    float least = -1.0f;
    for (const Candidate& c : Candidates(shown, width, height, near_x, near_y, 0.0f)) {
        const FRect box = BoxAt(width, height, c.x, c.y, 0.0f);
        float hidden = 0.0f;
        for (const ShownRect& s : shown)
            if (s.kind == EShownKind::Kept) hidden += OverlapArea(box, s.rect);
        // Strict less-than keeps the nearest of equally hidden candidates, because candidates come
        // nearest first; only Kept rectangles count as hidden area.
        if (least < 0 || hidden < least) {
            least = hidden;
            x = c.x;
            y = c.y;
        }
    }
}
