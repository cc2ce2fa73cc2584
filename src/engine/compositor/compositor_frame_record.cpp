#include "engine/compositor/compositor_frame_record.h"

#include "engine/compositor/compositor_covers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// More rectangles than this are joined, those whose union adds the least first.
constexpr size_t kMaxDamageRects = 8;
// Rectangles gathered before they are joined down to the above.
constexpr size_t kMaxPendingRects = 32;
// How far the walk over two frames' draws looks for a pair that matches again.
constexpr size_t kLookAhead = 8;
// Changes over more of the screen than this are drawn as a whole frame.
constexpr double kMostOfScreen = 0.6;
// Opaque covers taken away from the damage at most (the largest).
constexpr size_t kMaxCovers = 32;

// A damaged rectangle and the first draw of the frame that changed inside it.
struct Piece {
    SDL_Rect r;
    size_t lowest;
};

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return SDL_Rect {x0, y0, x1 - x0, y1 - y0};
}

// The cost of drawing `r` again: its area and a fixed share for walking the frame's draws once more
// (two rectangles whose union adds less area than that are drawn as one).
double RectCost(const SDL_Rect& r)
{
    return double(r.w) * r.h + 4096.0;
}

// Brings the damage down to `most` rectangles, each time joining the two whose union adds the
// least cost.
void JoinDamage(std::vector<Piece>& damage, size_t most)
{
    const auto join = [](Piece& into, const Piece& other) {
        into.r = Union(into.r, other.r);
        into.lowest = std::min(into.lowest, other.lowest);
    };
    while (damage.size() > most) {
        size_t bi = 0, bj = 1;
        double best = 0.0;
        bool first = true;
        for (size_t i = 0; i < damage.size(); ++i)
            for (size_t j = i + 1; j < damage.size(); ++j) {
                const double added =
                    RectCost(Union(damage[i].r, damage[j].r)) - RectCost(damage[i].r) - RectCost(damage[j].r);
                if (first || added < best) {
                    best = added;
                    bi = i;
                    bj = j;
                    first = false;
                }
            }
        join(damage[bi], damage[bj]);
        damage.erase(damage.begin() + std::ptrdiff_t(bj));
        // What the union now overlaps joins it where that costs less than drawing the overlap
        // twice (not a wide band that a narrow strip crosses).
        for (size_t k = 0; k < damage.size();) {
            if (k != bi && SDL_HasIntersection(&damage[k].r, &damage[bi].r) &&
                RectCost(Union(damage[k].r, damage[bi].r)) <= RectCost(damage[k].r) + RectCost(damage[bi].r)) {
                join(damage[bi], damage[k]);
                damage.erase(damage.begin() + std::ptrdiff_t(k));
                if (k < bi) --bi;
                k = 0;
            } else {
                ++k;
            }
        }
    }
}

// The screen and what hides parts of it in both frames alike.
struct Screen {
    int width = 0, height = 0;
    std::vector<SDL_Rect> covers;
    std::vector<SDL_Rect> uncovered;     // scratch
    std::vector<SDL_Rect> parts;         // scratch
};

void AddPiece(Piece p, std::vector<Piece>& damage, bool split = true);

// Adds the pixels a draw of these bounds may touch to the damage, less what the covers hide;
// `index` is the draw's place in the frame.
void AddDamage(const DrawBounds& b, size_t index, Screen& screen, std::vector<Piece>& damage)
{
    if (!(b.x1 > b.x0) || !(b.y1 > b.y0)) return;
    // A filtered edge reaches into the pixel next to it.
    const float x0 = std::max(std::floor(b.x0) - 1.0f, 0.0f), y0 = std::max(std::floor(b.y0) - 1.0f, 0.0f);
    const float x1 = std::min(std::ceil(b.x1) + 1.0f, float(screen.width));
    const float y1 = std::min(std::ceil(b.y1) + 1.0f, float(screen.height));
    if (!(x1 > x0) || !(y1 > y0)) return;
    const SDL_Rect r {int(x0), int(y0), int(x1) - int(x0), int(y1) - int(y0)};
    if (screen.covers.empty()) return AddPiece(Piece {r, index}, damage);
    screen.uncovered.clear();
    Uncovered(r, screen.covers, screen.uncovered);
    for (const SDL_Rect& u : screen.uncovered) AddPiece(Piece {u, index}, damage);
}

void AddPiece(Piece p, std::vector<Piece>& damage, bool split)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t k = 0; k < damage.size(); ++k) {
            const Piece& d = damage[k];
            if (RectCost(Union(d.r, p.r)) <= RectCost(d.r) + RectCost(p.r)) {
                p.r = Union(d.r, p.r);
                p.lowest = std::min(p.lowest, d.lowest);
                damage.erase(damage.begin() + std::ptrdiff_t(k));
                merged = true;
                break;
            }
            if (split && SDL_HasIntersection(&d.r, &p.r)) {
                // Their union costs more than both (a narrow strip down through a wide band): one
                // keeps the overlap, and what lies outside it of the other goes on in a few pieces
                // of their own. The overlap stays with the piece whose first changed draw comes
                // first: drawn again from the other's, it would show that draw as it was.
                std::vector<SDL_Rect> rest;
                if (d.lowest <= p.lowest) {
                    Uncovered(p.r, std::vector<SDL_Rect> {d.r}, rest);
                    for (const SDL_Rect& r : rest) AddPiece(Piece {r, p.lowest}, damage, false);
                    return;
                }
                const Piece other = d;
                damage.erase(damage.begin() + std::ptrdiff_t(k));
                Uncovered(other.r, std::vector<SDL_Rect> {p.r}, rest);
                for (const SDL_Rect& r : rest) damage.push_back(Piece {r, other.lowest});
                merged = true;     // the piece goes on against the others
                break;
            }
        }
    }
    damage.push_back(p);
    // Many small changes far apart (particles): joined early, so that joining stays cheap.
    if (damage.size() > kMaxPendingRects) JoinDamage(damage, kMaxDamageRects);
}

// What one quad (four vertices) covers.
DrawBounds QuadBounds(const SDL_Vertex* v)
{
    DrawBounds b {v[0].position.x, v[0].position.y, v[0].position.x, v[0].position.y};
    for (int i = 1; i < 4; ++i) {
        b.x0 = std::min(b.x0, v[i].position.x);
        b.x1 = std::max(b.x1, v[i].position.x);
        b.y0 = std::min(b.y0, v[i].position.y);
        b.y1 = std::max(b.y1, v[i].position.y);
    }
    return b;
}

// The damage of one quad of a draw: only the parts of its picture that show anything where they
// are known (a band of clouds moving damages the clouds, not the clear sky between them), else
// its whole area.
void AddQuadDamage(const FrameCall& call, const SDL_Vertex* quad, size_t index, Screen& screen,
                   std::vector<Piece>& damage)
{
    screen.parts.clear();
    if (call.shown && FindShownParts(*call.shown, call.tex_w, call.tex_h, quad, screen.parts)) {
        for (const SDL_Rect& r : screen.parts)
            AddDamage(DrawBounds {float(r.x), float(r.y), float(r.x + r.w), float(r.y + r.h)}, index, screen, damage);
        return;
    }
    AddDamage(QuadBounds(quad), index, screen, damage);
}

// The damage of a batch drawn in both frames with the same texture and blending: only its quads
// that changed, where they were and where they are now (a sprite moving in a large batch damages
// its old and new place, not the batch's whole area). Quads one frame has beyond the other count
// whole.
void AddBatchDamage(const FrameRecord& shown, const FrameCall& a, const FrameRecord& now, const FrameCall& b,
                    size_t index, Screen& screen, std::vector<Piece>& damage)
{
    const SDL_Vertex* va = shown.vertices.data() + a.first;
    const SDL_Vertex* vb = now.vertices.data() + b.first;
    const size_t qa = a.count / 4, qb = b.count / 4;
    const size_t common = std::min(qa, qb);
    for (size_t q = 0; q < common; ++q)
        if (std::memcmp(va + q * 4, vb + q * 4, 4 * sizeof(SDL_Vertex)) != 0) {
            AddQuadDamage(a, va + q * 4, index, screen, damage);
            AddQuadDamage(b, vb + q * 4, index, screen, damage);
        }
    for (size_t q = common; q < qa; ++q) AddQuadDamage(a, va + q * 4, index, screen, damage);
    for (size_t q = common; q < qb; ++q) AddQuadDamage(b, vb + q * 4, index, screen, damage);
}

} // namespace

void FrameRecord::Add(FrameCall call, const SDL_Vertex* v, size_t count)
{
    call.first = vertices.size();
    call.count = count;
    call.bounds = DrawBounds();
    if (count) {
        vertices.insert(vertices.end(), v, v + count);
        DrawBounds& b = call.bounds;
        b.x0 = b.x1 = v[0].position.x;
        b.y0 = b.y1 = v[0].position.y;
        for (size_t i = 1; i < count; ++i) {
            b.x0 = std::min(b.x0, v[i].position.x);
            b.x1 = std::max(b.x1, v[i].position.x);
            b.y0 = std::min(b.y0, v[i].position.y);
            b.y1 = std::max(b.y1, v[i].position.y);
        }
    }
    calls.push_back(call);
}

void FrameRecord::AddCover(const SDL_Rect& cover)
{
    if (calls.empty()) return;
    FrameCall& call = calls.back();
    if (call.cover_count == 0) call.cover_first = covers.size();
    covers.push_back(cover);
    ++call.cover_count;
}

bool FrameRecord::SameCall(size_t i, const FrameRecord& other, size_t j) const
{
    const FrameCall& a = calls[i];
    const FrameCall& b = other.calls[j];
    if (a.kind != b.kind || a.texture != b.texture || a.blend != b.blend || a.colour != b.colour ||
        a.count != b.count || !(a.bounds == b.bounds))
        return false;
    return a.count == 0 ||
           std::memcmp(vertices.data() + a.first, other.vertices.data() + b.first, a.count * sizeof(SDL_Vertex)) == 0;
}

bool FindDamage(const FrameRecord& shown, const FrameRecord& now, int width, int height,
                std::vector<SDL_Rect>& damage, std::vector<size_t>* lowest, size_t* same_places)
{
    damage.clear();
    if (lowest) lowest->clear();
    size_t places = now.calls.size();     // the draws below it have the places they had
    const size_t n0 = shown.calls.size(), n1 = now.calls.size();
    // The draws both frames begin and end with alike.
    size_t head = 0;
    while (head < n0 && head < n1 && now.SameCall(head, shown, head)) ++head;
    if (head == n0 && head == n1) {
        if (same_places) *same_places = places;
        return true;
    }
    size_t tail = 0;
    while (tail < n0 - head && tail < n1 - head && now.SameCall(n1 - 1 - tail, shown, n0 - 1 - tail)) ++tail;
    // What the draws both frames end with hide shows the same in both.
    Screen screen;
    screen.width = width;
    screen.height = height;
    for (size_t k = n1 - tail; k < n1; ++k) {
        const FrameCall& c = now.calls[k];
        screen.covers.insert(screen.covers.end(), now.covers.begin() + std::ptrdiff_t(c.cover_first),
                             now.covers.begin() + std::ptrdiff_t(c.cover_first + c.cover_count));
    }
    // The largest first: they take the most away while the pieces are few.
    std::sort(screen.covers.begin(), screen.covers.end(),
              [](const SDL_Rect& a, const SDL_Rect& b) { return a.w * a.h > b.w * b.h; });
    if (screen.covers.size() > kMaxCovers) screen.covers.resize(kMaxCovers);

    // Everything a differing draw covered or covers now. The draws between are walked side by
    // side: two draws of one texture and blending are compared quad by quad; a draw one frame has
    // and the other has not (an effect that starts or ends) counts whole, and the walk goes on at
    // the nearest pair that matches again.
    std::vector<Piece> pieces;
    bool whole = false;
    const auto mark = [&](const FrameCall& c, size_t index) {
        if (c.kind != FrameCall::kQuads)
            whole = true;
        else
            AddDamage(c.bounds, index, screen, pieces);
    };
    const auto alike = [](const FrameCall& a, const FrameCall& b) {
        return a.kind == FrameCall::kQuads && b.kind == FrameCall::kQuads && a.texture == b.texture &&
               a.blend == b.blend;
    };
    const size_t e0 = n0 - tail, e1 = n1 - tail;
    size_t i = head, j = head;
    while ((i < e0 || j < e1) && !whole) {
        if (i < e0 && j < e1 && (alike(shown.calls[i], now.calls[j]) || now.SameCall(j, shown, i))) {
            if (!now.SameCall(j, shown, i)) AddBatchDamage(shown, shown.calls[i], now, now.calls[j], j, screen, pieces);
            ++i;
            ++j;
            continue;
        }
        // The nearest pair that matches again, `skip0` draws of the shown frame and `skip1` of
        // this one further on; without one, all the rest differ.
        size_t skip0 = e0 - i, skip1 = e1 - j;
        bool found = false;
        for (size_t k = 1; k <= kLookAhead && !found; ++k)
            for (size_t a = 0; a <= k && !found; ++a)
                if (i + a < e0 && j + k - a < e1 && alike(shown.calls[i + a], now.calls[j + k - a])) {
                    skip0 = a;
                    skip1 = k - a;
                    found = true;
                }
        if (skip0 != skip1) places = std::min(places, j);
        for (size_t n = 0; n < skip0 && !whole; ++n) mark(shown.calls[i + n], j);
        for (size_t n = 0; n < skip1 && !whole; ++n) mark(now.calls[j + n], j);
        i += skip0;
        j += skip1;
    }
    JoinDamage(pieces, kMaxDamageRects);
    double area = 0.0;
    for (const Piece& p : pieces) area += double(p.r.w) * p.r.h;
    if (whole || area > kMostOfScreen * width * height) return false;
    if (same_places) *same_places = n0 == n1 ? places : std::min(places, n1 - tail);
    for (const Piece& p : pieces) {
        damage.push_back(p.r);
        if (lowest) lowest->push_back(p.lowest);
    }
    return true;
}

size_t LastCover(const FrameRecord& frame, const SDL_Rect& rect, size_t first, size_t last)
{
    const float x0 = float(rect.x) - 1.0f, y0 = float(rect.y) - 1.0f;
    const float x1 = float(rect.x + rect.w) + 1.0f, y1 = float(rect.y + rect.h) + 1.0f;
    for (size_t i = std::min(last, frame.calls.size()); i-- > first;) {
        const FrameCall& c = frame.calls[i];
        if (c.kind == FrameCall::kClear) return i;
        if (c.kind != FrameCall::kQuads || !c.texture || c.blend != SDL_BLENDMODE_NONE) continue;
        if (c.bounds.x0 > x0 || c.bounds.y0 > y0 || c.bounds.x1 < x1 || c.bounds.y1 < y1) continue;
        const SDL_Vertex* v = frame.vertices.data() + c.first;
        for (size_t q = 0; q + 4 <= c.count; q += 4, v += 4) {
            const bool upright = v[0].position.y == v[1].position.y && v[2].position.y == v[3].position.y &&
                                 v[0].position.x == v[2].position.x && v[1].position.x == v[3].position.x;
            if (upright && v[0].position.x <= x0 && v[0].position.y <= y0 && v[3].position.x >= x1 &&
                v[3].position.y >= y1)
                return i;
        }
    }
    return first;
}
