/*
 * Shows a move hint over a chain of cells. Load or LoadMarks reads the sprite descriptions and
 * takes the hint out of E_NO_INIT. Show then builds a mark per cell and, unless marks only, an
 * arrow per step, and Update, called each frame, steps through fade-in, shown and fade-out on a
 * frame countdown. Draw pushes the resulting alpha to the sprites. All sprites draw through one
 * CRenderKeeper that each Show clears. Each arrow carries a progress value that Draw lowers every
 * frame, so the arrows' brightness seems to travel along the chain.
 */
#include "field/hints/field_movehint.h"

#include "field/config/field_config.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_xml.h"

#include <cmath>

CMoveHint::CMoveHint() : _keeper(std::make_shared<CRenderKeeper>()) {}

void CMoveHint::ReadMark(const CXMLNode& mark_node)
{
    _mark_desc = GraphicsDesc();
    ReadGraphics(mark_node, _mark_desc);
    // A zero size means the description gave none, so the mark fills one cell.
    if (_mark_desc.width == 0) _mark_desc.width = int32_t(g_GameCfg.GetCellW());
    if (_mark_desc.height == 0) _mark_desc.height = int32_t(g_GameCfg.GetCellH());
}

void CMoveHint::Load(const CXMLNode& arrow_node, const CXMLNode& mark_node)
{
    // A missing node leaves the state unchanged, so a never-loaded hint stays E_NO_INIT and Show
    // would fail its check.
    if (!arrow_node.IsValid() || !mark_node.IsValid()) return;
    _marks_only = false;
    _arrow_desc = GraphicsDesc();
    ReadGraphics(arrow_node, _arrow_desc);
    // An arrow always spans the two cells of its step.
    _arrow_desc.width = int32_t(g_GameCfg.GetCellW() * 2.0f);
    _arrow_desc.height = int32_t(g_GameCfg.GetCellH());
    ReadMark(mark_node);
    _state = E_IDLE;
}

void CMoveHint::LoadMarks(const CXMLNode& mark_node)
{
    if (!mark_node.IsValid()) return;
    _marks_only = true;
    ReadMark(mark_node);
    _state = E_IDLE;
}

void CMoveHint::Show(const std::vector<int>& cells)
{
    VERIFY(_state != E_NO_INIT);
    // A single cell makes no step; the previous hint is left as it was.
    if (cells.size() < 2) return;

    _cells = cells;
    _alpha = 0;
    _marks.clear();
    _arrows.clear();
    _keeper->Clear();

    const float cw = g_GameCfg.GetCellW();
    const float ch = g_GameCfg.GetCellH();
    // The offsets centre the mark in its cell; for example, a 64-wide cell with a 48-wide mark
    // gives an offset of 8.
    const float mark_dx = (cw - float(_mark_desc.width)) / 2.0f;
    const float mark_dy = (ch - float(_mark_desc.height)) / 2.0f;
    float px = 0.0f, py = 0.0f;
    for (size_t i = 0; i < cells.size(); ++i) {
        float x = 0.0f, y = 0.0f;
        g_LevelCfg.CellToScreen(cells[i], x, y);
        auto mark = std::make_shared<CSprite>(x + mark_dx, y + mark_dy, _mark_desc, *_keeper);
        mark->SetAlpha(0);
        _marks.push_back(mark);
        if (!_marks_only) {
            std::shared_ptr<CSprite> arrow;
            // The first cell has no step into it, so _arrows[0] stays null, keeping _arrows
            // aligned by index with the cells and _progress.
            if (i > 0) {
                float ax, ay, angle;
                // A step right starts at the previous cell at 0° and a step left at the current
                // cell at 180°, so the two-cell arrow always begins at the left cell. Vertical
                // steps start half a cell left and half a cell down from the upper cell, at 90°
                // going down and -90° going up.
                if (x > px) { ax = px; ay = py; angle = 0.0f; }
                else if (x < px) { ax = x; ay = y; angle = 180.0f; }
                else if (y > py) { ax = px - cw / 2.0f; ay = py + ch / 2.0f; angle = 90.0f; }
                else { ax = x - cw / 2.0f; ay = y + ch / 2.0f; angle = -90.0f; }
                arrow = std::make_shared<CSprite>(ax, ay, _arrow_desc, *_keeper);
                arrow->SetAngle(angle);
                arrow->SetAlpha(0);
            }
            _arrows.push_back(arrow);
        }
        px = x;
        py = y;
    }

    _progress.assign(cells.size(), 0.0f);
    _direction.assign(cells.size(), 0);
    _arrow_span = 0.0f;
    if (!_marks_only) {
        const size_t n = cells.size();
        // Short chains start higher so their last arrow sits at 100: with 3 cells the value starts
        // at 50, giving progress 75 and 100 and a span of 100. With 6 cells it starts at 0, giving
        // 25..125.
        float value = n < 5 ? float(5 - n) * 25.0f : 0.0f;
        for (size_t i = 1; i < n; ++i) {
            value += 25.0f;
            _progress[i] = value;
            _direction[i] = -1;
        }
        _arrow_span = value;
    }

    _state = E_FADE_IN;
    _hold = false;
    // Clearing the hold keeps a hold from an earlier hint from pinning the new one.
    StartCountdown(kFadeInUpdates);
}

void CMoveHint::FadeOut()
{
    // A fade-out restarts even mid fade-in; its alpha becomes the countdown left times kAlphaStep,
    // so it starts at no more than 8*6=48.
    if (_state == E_NO_INIT || _state == E_IDLE) return;
    _state = E_FADE_OUT;
    StartCountdown(kFadeOutRequestUpdates);
    _hold = false;
}

void CMoveHint::Update()
{
    if (_state == E_NO_INIT || _state == E_IDLE) return;
    _countdown.Tick();
    switch (_state) {
    case E_FADE_IN:
        if (_countdown.Done()) {
            StartCountdown(kShownUpdates);
            _state = E_SHOWN;
        } else {
            // For example, with 22 updates left the alpha is (32-22)*6=60; the shown phase keeps
            // the last fade-in value.
            _alpha = (kFadeInUpdates - uint32_t(_countdown.Left())) * kAlphaStep;
        }
        break;
    case E_SHOWN:
        // While held, the countdown stays done, so releasing the hold starts the fade-out on the
        // next update.
        if (_countdown.Done() && !_hold) {
            StartCountdown(kFadeOutUpdates);
            _state = E_FADE_OUT;
        }
        break;
    case E_FADE_OUT:
        if (_countdown.Done()) {
            // Returns before Draw, so an idle hint draws nothing.
            _state = E_IDLE;
            return;
        }
        _alpha = uint32_t(_countdown.Left()) * kAlphaStep;
        break;
    default:
        break;
    }
    Draw();
}

void CMoveHint::Draw()
{
    for (auto& mark : _marks) mark->SetAlpha(_alpha);
    if (!_marks_only) {
        for (size_t i = 0; i < _arrows.size(); ++i) {
            if (!_arrows[i]) continue;
            const float p = _progress[i];
            // An arrow's alpha is the hint's alpha scaled by its progress as a percentage; outside
            // 0..100 (such as 125 in a six-cell chain) the arrow is dark.
            const uint32_t a = p >= 0.0f && p <= 100.0f ? uint32_t(std::lround(float(_alpha) * p / 100.0f)) : 0u;
            _arrows[i]->SetAlpha(a);
        }
        for (size_t i = 1; i < _progress.size(); ++i) {
            _progress[i] += 2.0f * float(_direction[i]);
            // Progress falls by 2 per frame and wraps by the span, for example -1 + 125 = 124, so
            // the brightness cycles.
            if (_progress[i] < 0.0f) _progress[i] += _arrow_span;
        }
    }
    _keeper->Draw();
}
