// The nine-slice skins of panels, buttons and progress bars: the pieces laid over a rectangle, the
// stages of a panel opening, and the rect set that draws them.
#include "gui/gui_controls.h"

#include "engine/base/engine_log.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

// A run of pieces (a border, the tiled glass) holds at most this many: a skin that would need more
// lies far beyond any screen, and laying it whole would only cost time and memory.
constexpr int64_t kMaxSkinRun = 1 << 14;
// Coordinates are held within this many pixels (far beyond any int), so that no sum of a few of them
// and of the parts' sizes overflows.
constexpr float kSkinCoordLimit = float(int64_t(1) << 40);

int64_t SkinPixel(float v)
{
    if (!(v == v)) return 0;   // not a number
    return static_cast<int64_t>(std::clamp(v, -kSkinCoordLimit, kSkinCoordLimit));
}

void WarnSkinRunCut()
{
    static bool warned = false;
    if (warned) return;
    warned = true;
    GetLog().Warning("Warning: a skin needs more than %d pieces in a row; the rest is left out.",
                     static_cast<int>(kMaxSkinRun));
}

} // namespace

void BuildSkin(CStaticRectSet& quads, const FRect& dest, const SkinDesc& skin)
{
    quads.Clear();
    const int64_t L = SkinPixel(dest.left), T = SkinPixel(dest.top), R = SkinPixel(dest.right),
                  B = SkinPixel(dest.bottom);
    auto add = [&](int64_t x, int64_t y, int64_t w, int64_t h, const FRect& tex) {
        quads.AddRect(FRect{float(x), float(y), float(x + w), float(y + h)}, tex);
    };
    const FRect& g = skin.glass;
    const int64_t tw = SkinPixel(g.Width()), th = SkinPixel(g.Height());
    if (tw != 0 && th != 0) {
        // The glass lies inside its margins, tiled or stretched alike.
        const int64_t gl = L + skin.mg_left, gt = T + skin.mg_top;
        const int64_t gr = R - skin.mg_right, gb = B - skin.mg_bottom;
        if (skin.glass_tiled) {
            if (tw > 0 && th > 0) {
                const int64_t cols = (gr - gl) / tw, rows = (gb - gt) / th;
                if (cols > 0 && rows > 0 && cols * rows > kMaxSkinRun) WarnSkinRunCut();
                int64_t laid = 0;
                for (int64_t j = 0; j < rows && laid < kMaxSkinRun; ++j)
                    for (int64_t i = 0; i < cols && laid < kMaxSkinRun; ++i, ++laid)
                        add(gl + i * tw, gt + j * th, tw, th, g);
            }
        } else if (gr > gl && gb > gt) {
            add(gl, gt, gr - gl, gb - gt, g);
        }
    }
    // Borders: whole pieces between the corners; a part without a size is not drawn.
    auto run = [&](int64_t from, int64_t to, int64_t step, const std::function<void(int64_t)>& lay) {
        int64_t i = 0;
        for (; from + (i + 1) * step <= to && i < kMaxSkinRun; ++i) lay(from + i * step);
        if (i == kMaxSkinRun && from + (i + 1) * step <= to) WarnSkinRunCut();
    };
    auto row = [&](const SkinPart& part, const SkinPart& a, const SkinPart& b, int64_t y) {
        if (part.width <= 0 || part.height <= 0) return;
        const int64_t xs = L + a.dis_x + a.width, xe = R + b.dis_x - b.width;
        run(xs, xe, part.width, [&](int64_t x) { add(x, y, part.width, part.height, part.tex); });
    };
    auto column = [&](const SkinPart& part, const SkinPart& a, const SkinPart& b, int64_t x) {
        if (part.width <= 0 || part.height <= 0) return;
        const int64_t ys = T + a.dis_y + a.height, ye = B + b.dis_y - b.height;
        run(ys, ye, part.height, [&](int64_t y) { add(x, y, part.width, part.height, part.tex); });
    };
    row(skin.top, skin.top_left, skin.top_right, T);
    row(skin.bottom, skin.bottom_left, skin.bottom_right, B - skin.bottom.height);
    column(skin.left, skin.top_left, skin.bottom_left, L);
    column(skin.right, skin.top_right, skin.bottom_right, R - skin.right.width);
    auto corner = [&](const SkinPart& c, int64_t x, int64_t y) {
        if (c.width > 0 && c.height > 0) add(x + c.dis_x, y + c.dis_y, c.width, c.height, c.tex);
    };
    corner(skin.top_left, L, T);
    corner(skin.top_right, R - skin.top_right.width, T);
    corner(skin.bottom_left, L, B - skin.bottom_left.height);
    corner(skin.bottom_right, R - skin.bottom_right.width, B - skin.bottom_right.height);
}

std::vector<FRect> ExpandStages(const FRect& full, const SkinDesc& skin)
{
    const float inner = full.Height() - float(skin.top_left.height) - float(skin.bottom_left.height);
    if (!(inner > 0.0f)) return {full};
    // Six even growth steps from the centre line, the last one exactly the full rectangle.
    constexpr int kSteps = 6;
    std::vector<FRect> stages;
    for (int i = 0; i < kSteps; ++i) {
        const float shrink = inner * 0.5f * float(kSteps - i) / float(kSteps);
        stages.push_back(FRect{full.left, full.top + shrink, full.right, full.bottom - shrink});
    }
    stages.push_back(full);
    return stages;
}

void SkinQuads::Bind(const std::string& texture)
{
    quads.DetachRenderer();
    renderer.reset();
    // A kind without a skin texture draws no skin.
    if (texture.empty()) return;
    renderer = std::make_shared<CRenderer>(texture, false);
    quads.SetRenderer(renderer);
}

void SkinQuads::Draw()
{
    if (renderer && quads.IsVisible() && quads.GetQuadCount() > 0) renderer->Draw();
}

SkinQuads::~SkinQuads() { quads.DetachRenderer(); }
