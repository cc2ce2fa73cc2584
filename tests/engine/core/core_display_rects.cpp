// The rectangles a partial present sends to the display: few, and holding every pixel written.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/compositor/compositor_display_rects.h"

namespace {

struct JoinCase {
    std::string name;
    std::vector<SDL_Rect> in;
    // The rectangles expected out, in any order; or, where `to_most`, only as many as the most.
    std::vector<SDL_Rect> out;
    bool to_most = false;
};

bool Holds(const SDL_Rect& outer, const SDL_Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool Same(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string Text(const std::vector<SDL_Rect>& rects)
{
    std::string s;
    for (const SDL_Rect& r : rects)
        s += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
             std::to_string(r.h) + "} ";
    return s;
}

std::vector<SDL_Rect> Rows(int count, int x, int y, int w, int h, int pitch)
{
    std::vector<SDL_Rect> rows;
    for (int i = 0; i < count; ++i) rows.push_back(SDL_Rect {x, y + i * pitch, w, h});
    return rows;
}

} // namespace

TEST(DisplayRects, AFramesWrittenRectanglesAreSentAsAFewThatHoldThemAll)
{
    const std::vector<JoinCase> cases = {
        {"nothing", {}, {}},
        {"empty ones are dropped", {{5, 5, 0, 9}, {7, 7, 9, -1}}, {}},
        {"one stays as it is", {{100, 200, 30, 40}}, {{100, 200, 30, 40}}},
        {"overlapping ones are one", {{0, 0, 100, 100}, {0, 50, 100, 100}}, {{0, 0, 100, 150}}},
        // Their union would add more pixels than the corner they share.
        {"ones sharing a corner stay apart",
         {{0, 0, 100, 100}, {50, 50, 100, 100}},
         {{0, 0, 100, 100}, {50, 50, 100, 100}}},
        {"one inside another is dropped", {{0, 0, 400, 400}, {10, 10, 20, 20}}, {{0, 0, 400, 400}}},
        {"side by side ones are one", {{0, 0, 300, 200}, {300, 0, 300, 200}}, {{0, 0, 600, 200}}},
        // Thin rows a pixel apart: one request, not twenty.
        {"close thin rows are one", Rows(20, 1000, 500, 600, 3, 4), {{1000, 500, 600, 79}}},
        // Rows with wide gaps between them: the gaps are not sent, but no more than the most.
        {"rows far apart are joined only down to the most", Rows(12, 0, 0, 600, 3, 40), {}, true},
        {"small ones far apart stay apart",
         {{0, 0, 40, 40}, {3000, 2000, 40, 40}},
         {{0, 0, 40, 40}, {3000, 2000, 40, 40}}},
        // Ten far apart along a diagonal: joined down to the most, neighbours first.
        {"too many far apart are joined to the most",
         {{0, 0, 10, 10},
          {400, 400, 10, 10},
          {800, 800, 10, 10},
          {1200, 1200, 10, 10},
          {1600, 1600, 10, 10},
          {2000, 2000, 10, 10},
          {2400, 2400, 10, 10},
          {2800, 2800, 10, 10},
          {3200, 3200, 10, 10},
          {3600, 3600, 10, 10}},
         {},
         true},
        // A ring around a small hole: no two of its sides are worth joining, all four are.
        {"a ring around a small hole is its bounds",
         {{0, 0, 1000, 475}, {0, 525, 1000, 475}, {0, 475, 475, 50}, {525, 475, 475, 50}},
         {{0, 0, 1000, 1000}}},
    };
    for (const JoinCase& c : cases) {
        std::vector<SDL_Rect> rects = c.in;
        JoinDisplayRects(rects);
        const std::string seen = c.name + ": " + Text(rects);
        EXPECT_LE(rects.size(), DisplayRectsRule {}.most) << seen;
        for (const SDL_Rect& r : rects) EXPECT_TRUE(r.w > 0 && r.h > 0) << seen;
        // Every pixel written is sent.
        for (const SDL_Rect& in : c.in) {
            if (in.w <= 0 || in.h <= 0) continue;
            bool held = false;
            for (const SDL_Rect& r : rects) held = held || Holds(r, in);
            EXPECT_TRUE(held) << seen << " loses " << Text({in});
        }
        if (c.to_most) {
            EXPECT_EQ(rects.size(), DisplayRectsRule {}.most) << seen;
            continue;
        }
        ASSERT_EQ(rects.size(), c.out.size()) << seen;
        for (const SDL_Rect& want : c.out) {
            bool found = false;
            for (const SDL_Rect& r : rects) found = found || Same(r, want);
            EXPECT_TRUE(found) << seen << " lacks " << Text({want});
        }
    }
}

TEST(DisplayRects, TheRuleSetsTheMostAndTheCostOfARequest)
{
    // One at most: the bounding box of all.
    std::vector<SDL_Rect> rects = {{0, 0, 10, 10}, {500, 300, 10, 10}, {90, 700, 5, 5}};
    JoinDisplayRects(rects, DisplayRectsRule {1, 16384.0});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(Same(rects[0], SDL_Rect {0, 0, 510, 705})) << Text(rects);

    // Requests costing nothing: rows a pixel apart stay rows (no pixel between them is sent).
    rects = Rows(3, 0, 0, 100, 2, 3);
    JoinDisplayRects(rects, DisplayRectsRule {4, 0.0});
    EXPECT_EQ(rects.size(), 3u) << Text(rects);
}
