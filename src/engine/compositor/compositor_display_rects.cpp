/*
 * Drops empty rectangles, then greedily joins the pair whose bounding box costs least over the
 * two, counting each rectangle's request as `request_pixels`, until no join pays and the count
 * fits `rule.most`; a last check replaces the rest by their bounding box when that is cheaper.
 */
#include "engine/compositor/compositor_display_rects.h"

#include <algorithm>

namespace {

SDL_Rect Bounds(const SDL_Rect& a, const SDL_Rect& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return SDL_Rect {x0, y0, x1 - x0, y1 - y0};
}

double Area(const SDL_Rect& r)
{
    return double(r.w) * double(r.h);
}

} // namespace

void JoinDisplayRects(std::vector<SDL_Rect>& rects, const DisplayRectsRule& rule)
{
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }),
                rects.end());
    // A `most` of zero is taken as one, so the loop can always stop.
    const size_t most = std::max<size_t>(rule.most, 1);
    const double request = rule.request_pixels;
    while (rects.size() > 1) {
        // The pair whose union adds the least: its area less theirs, less the request saved (an
        // overlap counts once in the union, twice in the pair).
        size_t bi = 0, bj = 1;
        double best = 0.0;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const double added = Area(Bounds(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]) - request;
                // The first pair always seeds `best`. Example with request 1024: 10x10 rectangles
                // at x=0 and x=10 give 200 - 100 - 100 - 1024 = -1024, so they join.
                if ((i == 0 && j == 1) || added < best) {
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        // A join that adds cost still happens while there are more than `most` rectangles.
        if (best >= 0.0 && rects.size() <= most) break;
        rects[bi] = Bounds(rects[bi], rects[bj]);
        rects.erase(rects.begin() + std::ptrdiff_t(bj));
    }
    if (rects.size() > 1) {
        SDL_Rect all = rects[0];
        double cost = 0.0;
        for (const SDL_Rect& r : rects) {
            all = Bounds(all, r);
            cost += Area(r) + request;
        }
        if (Area(all) + request <= cost) rects.assign(1, all);
    }
}
