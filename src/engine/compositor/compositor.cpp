#include "engine/compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/base/engine_log.h"
#include "engine/compositor/compositor_covers.h"
#include "engine/compositor/compositor_frame_record.h"
#include "engine/compositor/compositor_scaled_copies.h"
#include "engine/compositor/compositor_still_layers.h"

// ---------------------------------------------------------------------------------------------
// Pictures

bool FillPicture(SDL_Texture* texture, const std::string& name, int w, const uint32_t* pixels)
{
    // A picture's traits are its user data from its first fill on: a texture that carries them was
    // drawn with its old pixels, and equal draws of it would keep showing those.
    if (SDL_GetTextureUserData(texture)) {
        GetLog().Error("Error: texture %s updated in place: a texture's pixels never change after upload",
                       name.c_str());
        throw std::logic_error("texture " + name + " updated in place");
    }
    if (SDL_UpdateTexture(texture, nullptr, pixels, w * 4) == 0) return true;
    GetLog().Error("Error: unable to create texture %s (%s)", name.c_str(), SDL_GetError());
    return false;
}

SDL_Texture* UploadPicture(SDL_Renderer* renderer, const std::string& name, int w, int h, const uint32_t* pixels,
                           DeviceTextureTraits& traits)
{
    SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) {
        GetLog().Error("Error: unable to create texture %s (%s)", name.c_str(), SDL_GetError());
        return nullptr;
    }
    if (!FillPicture(tex, name, w, pixels)) {
        SDL_DestroyTexture(tex);
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    const uint32_t* end = pixels + size_t(w) * size_t(h);
    traits.uniform = w > 0 && h > 0 && std::all_of(pixels, end, [&](uint32_t p) { return p == pixels[0]; });
    traits.colour = traits.uniform ? pixels[0] : 0;
    FindOpaqueBlocks(traits, pixels, w, h);
    FindShownBlocks(traits, pixels, w, h);
    SDL_SetTextureUserData(tex, &traits);
    return tex;
}

// ---------------------------------------------------------------------------------------------
// CCompositor

namespace {

// The colour a texel takes under a vertex colour, channel by channel (ARGB), as the software
// renderer's modulation gives it.
uint32_t Modulate(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        out |= (x * y / 255) << shift;
    }
    return out;
}

uint32_t ColourOf(const SDL_Vertex& v)
{
    return uint32_t(v.color.a) << 24 | uint32_t(v.color.r) << 16 | uint32_t(v.color.g) << 8 | v.color.b;
}

void SetColour(SDL_Vertex& v, uint32_t colour)
{
    v.color.a = Uint8(colour >> 24);
    v.color.r = Uint8(colour >> 16);
    v.color.g = Uint8(colour >> 8);
    v.color.b = Uint8(colour);
}

} // namespace

CCompositor::CCompositor(ICompositorOutput& output)
    : _output(output),
      _scaled(std::make_unique<CScaledCopies>()),
      _stills(std::make_unique<CStillLayers>()),
      _frame(std::make_unique<FrameRecord>()),
      _last_frame(std::make_unique<FrameRecord>())
{
}

CCompositor::~CCompositor() = default;

void CCompositor::Release()
{
    _last_frame_drawable = false;
    _frame_begun = false;
    _holding = false;
    _have_last_frame = false;
    _scaled->Clear();
    _stills->Release();
}

void CCompositor::Invalidate()
{
    if (_frame_begun) Flush();
    _frame_drawable = false;
    _last_frame_drawable = false;
    _force_present = true;
    _scaled->Clear();
    _stills->Forget();
}

size_t CCompositor::GetScaledCopyCount() const { return _scaled->GetCount(); }
size_t CCompositor::GetStillTileCount() const { return _stills->GetTileCount(); }

void CCompositor::ReserveQuads(unsigned quads)
{
    // Textured quads (top-left, top-right, bottom-left, bottom-right) are split along the top-left
    // to bottom-right diagonal, which the software renderer recognises as one rectangle copy when
    // the quad is axis-aligned; untextured quads keep the other diagonal, whose triangles honour
    // every blend mode there.
    if (quads <= _quad_capacity) return;
    _quad_capacity = quads;
    _quad_indices.resize(size_t(quads) * 6);
    _plain_indices.resize(size_t(quads) * 6);
    for (unsigned q = 0; q < quads; ++q) {
        int* i = &_quad_indices[size_t(q) * 6];
        int* j = &_plain_indices[size_t(q) * 6];
        const int v = int(q * 4);
        i[0] = v; i[1] = v + 1; i[2] = v + 3;
        i[3] = v; i[4] = v + 3; i[5] = v + 2;
        j[0] = v; j[1] = v + 1; j[2] = v + 2;
        j[3] = v + 3; j[4] = v + 2; j[5] = v + 1;
    }
}

void CCompositor::ReleaseQuads()
{
    _quad_indices.clear();
    _quad_indices.shrink_to_fit();
    _plain_indices.clear();
    _plain_indices.shrink_to_fit();
    _quad_capacity = 0;
}

void CCompositor::BeginFrame()
{
    _frame_begun = true;
    _frame_drawable = true;
    _frame->Clear();
    _holding = _have_last_frame && !_force_present;
}

bool CCompositor::Clear(uint32_t argb)
{
    FrameCall call;
    call.kind = FrameCall::kClear;
    call.colour = argb;
    return Submit(call, nullptr, 0);
}

bool CCompositor::Gamma(int add)
{
    FrameCall gamma;
    gamma.kind = FrameCall::kGamma;
    gamma.colour = uint32_t(add);
    return Submit(gamma, nullptr, 0);
}

bool CCompositor::Quads(SDL_Texture* texture, std::vector<SDL_Vertex>& out, bool additive)
{
    const auto* traits = texture ? static_cast<const DeviceTextureTraits*>(SDL_GetTextureUserData(texture)) : nullptr;
    const bool tinted = traits && traits->tinted;
    // A picture of one colour (a fade, a flat panel) is drawn as coloured quads: the software
    // renderer fills them in place, where a stretched and tinted copy of a texture would go through
    // a smoothed picture of the whole destination made for each draw.
    const bool flat = traits && traits->uniform;
    bool opaque = traits && traits->opaque;
    for (SDL_Vertex& o : out) {
        // A texture that holds the tint already is drawn white where the vertex asks for it.
        uint32_t colour = ColourOf(o);
        if (tinted && (colour & 0xFFFFFFu) == traits->tint) colour |= 0xFFFFFFu;
        if (flat) colour = Modulate(colour, traits->colour);
        SetColour(o, colour);
        opaque = opaque && o.color.a == 0xFF;
    }

    // In software onto the canvas, an upright textured quad of one colour is drawn as a copy to
    // the whole pixels its corner and size cut towards zero give: it is put there now, so that a
    // quad moving or growing by less than a pixel shows, and damages, nothing new.
    int tw = 0, th = 0;
    const bool sized = texture && !flat && _output.IsSoftware() &&
                       SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) == 0;
    if (sized && _output.HasCanvas()) SnapToPixels(out, tw, th);

    // Blending an opaque texture at full alpha gives its own pixels: they are copied instead.
    FrameCall call;
    call.texture = flat ? nullptr : texture;
    call.blend = additive ? SDL_BLENDMODE_ADD : (opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // In software a picture copied at its own size leaves the pixels under its clear texels as they
    // are, texel for pixel: it changes, and is drawn again, only where it shows anything.
    if (sized && traits && call.blend != SDL_BLENDMODE_NONE && !traits->shown_blocks.empty()) {
        call.shown = traits;
        call.tex_w = tw;
        call.tex_h = th;
    }
    const bool ok = Submit(call, out.data(), out.size());
    // What the draw hides wholly: a change under it does not show.
    const size_t index = _frame->calls.size() - 1;
    if (_frame_begun && _have_last_frame && !_force_present && index < _last_frame->calls.size() &&
        _frame->SameCall(index, *_last_frame, index)) {
        // The same draw as on the last frame: the same covers.
        const FrameCall& last = _last_frame->calls[index];
        for (size_t c = 0; c < last.cover_count; ++c) _frame->AddCover(_last_frame->covers[last.cover_first + c]);
    } else if (_frame_begun && !additive && traits &&
               (traits->opaque || !traits->clear_blocks.empty() || (flat && (traits->colour >> 24) == 0xFF))) {
        NoteCovers(*traits, flat ? nullptr : texture, out, _covers, *_frame);
    }
    return ok;
}

bool CCompositor::Submit(FrameCall call, const SDL_Vertex* vertices, size_t count)
{
    // Outside a frame a draw goes straight to the renderer, and the next frame is drawn whole.
    if (!_frame_begun) {
        _force_present = true;
        if (!count) return Execute(*_frame, call);
        _frame->Clear();
        _frame->Add(call, vertices, count);
        const bool ok = Execute(*_frame, _frame->calls.back());
        _frame->Clear();
        return ok;
    }
    _frame->Add(call, vertices, count);
    if (_holding) return true;
    return Execute(*_frame, _frame->calls.back());
}

void CCompositor::Flush()
{
    if (!_holding) return;
    _holding = false;
    for (const FrameCall& call : _frame->calls) Execute(*_frame, call);
}

bool CCompositor::DrawAgain(bool gamma)
{
    if (!CanDrawAgain()) return false;
    const FrameRecord& frame = _frame_begun ? *_frame : *_last_frame;
    for (const FrameCall& call : frame.calls)
        if (gamma || call.kind != FrameCall::kGamma) Execute(frame, call);
    return true;
}

bool CCompositor::CutChangesInside(const FrameCall& call, const SDL_Vertex* q)
{
    // Only the software renderer cuts a draw by rescaling it: an upright textured quad is copied
    // as a rectangle, stretched when its picture's size in texels is not its size on the screen,
    // and a stretch cut by the clip rectangle starts its steps elsewhere. Other quads (turned,
    // plain copies, fills) show the same pixels cut or whole.
    if (!call.texture || !_output.IsSoftware()) return false;
    if (q[0].position.y != q[1].position.y || q[2].position.y != q[3].position.y ||
        q[0].position.x != q[2].position.x || q[1].position.x != q[3].position.x)
        return false;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(call.texture, nullptr, nullptr, &tw, &th) != 0) return true;
    const float sw = (q[3].tex_coord.x - q[0].tex_coord.x) * float(tw), sh = (q[3].tex_coord.y - q[0].tex_coord.y) * float(th);
    const float dw = q[3].position.x - q[0].position.x, dh = q[3].position.y - q[0].position.y;
    const auto same = [](float a, float b) { return std::fabs(a - b) < 1e-3f && std::fabs(a - std::round(a)) < 1e-3f; };
    if (same(sw, dw) && same(sh, dh)) return false;
    // Drawn from a scaled copy: a plain copy.
    SDL_Vertex copy[4];
    return !(_output.HasCanvas() && _scaled->Find(_device, call.texture, q, copy));
}

void CCompositor::Widen(SDL_Rect& r, size_t last)
{
    for (bool grown = true; grown;) {
        grown = false;
        const float x0 = float(r.x) - 1.0f, y0 = float(r.y) - 1.0f;
        const float x1 = float(r.x + r.w) + 1.0f, y1 = float(r.y + r.h) + 1.0f;
        for (size_t i = 0; i < last && i < _frame->calls.size() && !grown; ++i) {
            const FrameCall& call = _frame->calls[i];
            const DrawBounds& b = call.bounds;
            if (call.kind != FrameCall::kQuads || !call.texture || b.x1 < x0 || b.x0 > x1 || b.y1 < y0 || b.y0 > y1)
                continue;
            const SDL_Vertex* v = _frame->vertices.data() + call.first;
            for (size_t q = 0; q + 4 <= call.count && !grown; q += 4, v += 4) {
                // The pixels the quad may fill, within the screen; only a quad that reaches into
                // the rectangle and out of it is cut by its edge.
                const float l = std::min(v[0].position.x, v[3].position.x), t = std::min(v[0].position.y, v[3].position.y);
                const float rr = std::max(v[0].position.x, v[3].position.x), bb = std::max(v[0].position.y, v[3].position.y);
                if (rr <= float(r.x) || l >= float(r.x + r.w) || bb <= float(r.y) || t >= float(r.y + r.h)) continue;
                const int qx0 = std::max(int(std::floor(l)), 0), qy0 = std::max(int(std::floor(t)), 0);
                const int qx1 = std::min(int(std::ceil(rr)), kScreenWidth), qy1 = std::min(int(std::ceil(bb)), kScreenHeight);
                if (qx1 <= qx0 || qy1 <= qy0 || qx1 <= r.x || qx0 >= r.x + r.w || qy1 <= r.y || qy0 >= r.y + r.h) continue;
                const int ux0 = std::min(qx0, r.x), uy0 = std::min(qy0, r.y);
                const int ux1 = std::max(qx1, r.x + r.w), uy1 = std::max(qy1, r.y + r.h);
                const SDL_Rect both {ux0, uy0, ux1 - ux0, uy1 - uy0};
                if (SDL_RectEquals(&both, &r) || !CutChangesInside(call, v)) continue;
                r = both;
                grown = true;
            }
        }
    }
}

void CCompositor::Redraw(std::vector<SDL_Rect>& damage, const std::vector<size_t>& lowest)
{
    _holding = false;
    // No stretched picture is cut by a damaged rectangle's edge: its cut part would not show
    // what the whole draw shows there.
    for (SDL_Rect& r : damage) Widen(r, _frame->calls.size());
    // The still layers under a place are kept only for frames that begin by clearing the screen.
    const auto& calls = _frame->calls;
    const bool stills = !calls.empty() && calls.front().kind == FrameCall::kClear && lowest.size() == damage.size();
    if (stills) {
        _stills->Renumbered(_damage_places);
        _stills->NextFrame();
        for (size_t i = 0; i < damage.size(); ++i) _stills->Changed(damage[i], lowest[i]);
    }
    else
        _stills->Forget();
    const auto draw = [this](size_t first, size_t last, const SDL_Rect& clip) {
        DrawClipped(clip, LastCover(*_frame, clip, first, last), last);
    };
    for (size_t i = 0; i < damage.size(); ++i) {
        _output.BeginDamage(damage[i]);
        const size_t first = stills ? _stills->Draw(_device, damage[i], lowest[i], kScreenWidth, kScreenHeight, draw,
                                                    [this](SDL_Rect& r, size_t last) { Widen(r, last); })
                                    : 0;
        DrawClipped(damage[i], LastCover(*_frame, damage[i], first, calls.size()), calls.size());
    }
    _output.EndDamage();
}

void CCompositor::DrawClipped(const SDL_Rect& r, size_t first, size_t last)
{
    std::vector<SDL_Vertex>& kept = _culled;
    _output.BeginDamage(r);
    // A pixel of the rectangle may take colour from a quad whose corners lie a pixel outside it.
    const float x0 = float(r.x) - 1.0f, y0 = float(r.y) - 1.0f;
    const float x1 = float(r.x + r.w) + 1.0f, y1 = float(r.y + r.h) + 1.0f;
    const auto outside = [&](float l, float t, float rr, float b) { return rr < x0 || l > x1 || b < y0 || t > y1; };
    for (size_t i = first; i < last && i < _frame->calls.size(); ++i) {
        const FrameCall& call = _frame->calls[i];
        if (call.kind != FrameCall::kQuads) {
            Execute(*_frame, call);
            continue;
        }
        if (outside(call.bounds.x0, call.bounds.y0, call.bounds.x1, call.bounds.y1)) continue;
        // A picture that knows where it shows anything is drawn only there inside the rectangle.
        const DeviceTextureTraits* shown = call.shown;
        if (call.count <= 4 && !shown) {
            Execute(*_frame, call);
            continue;
        }
        // Of a batch only the quads that reach into the rectangle: the software renderer
        // spends as much on a quad it clips away as on a small one it draws.
        kept.clear();
        const SDL_Vertex* v = _frame->vertices.data() + call.first;
        for (size_t q = 0; q + 4 <= call.count; q += 4, v += 4) {
            const float l = std::min(std::min(v[0].position.x, v[1].position.x), std::min(v[2].position.x, v[3].position.x));
            const float rr = std::max(std::max(v[0].position.x, v[1].position.x), std::max(v[2].position.x, v[3].position.x));
            const float t = std::min(std::min(v[0].position.y, v[1].position.y), std::min(v[2].position.y, v[3].position.y));
            const float b = std::max(std::max(v[0].position.y, v[1].position.y), std::max(v[2].position.y, v[3].position.y));
            if (outside(l, t, rr, b)) continue;
            if (!shown || !CutToShown(*shown, call.tex_w, call.tex_h, v, r, _parts, kept)) kept.insert(kept.end(), v, v + 4);
        }
        if (!kept.empty()) DrawVertices(call, kept.data(), kept.size());
    }
}

bool CCompositor::Execute(const FrameRecord& frame, const FrameCall& call)
{
    switch (call.kind) {
    case FrameCall::kClear:
        return _output.Clear(call.colour);
    case FrameCall::kGamma:
        _output.DrawGammaOverlay();
        return true;
    case FrameCall::kQuads:
        break;
    }
    return DrawVertices(call, frame.vertices.data() + call.first, call.count);
}

bool CCompositor::DrawVertices(const FrameCall& call, const SDL_Vertex* vertices, size_t count)
{
    if (!_device) return false;
    if (!call.texture || !_output.IsSoftware() || !_output.HasCanvas())
        return DrawRun(call, call.texture, vertices, count);
    // In software, quads drawn at another size than their pictures' are drawn from scaled copies:
    // the batch goes out in runs of one texture each, in its own order.
    std::vector<SDL_Vertex>& run = _run;
    run.clear();
    SDL_Texture* run_texture = call.texture;
    size_t plain = 0;                    // quads from `vertices` not yet sent, before the run
    bool ok = true;
    SDL_Vertex copy[4];
    for (size_t q = 0; q + 4 <= count; q += 4) {
        SDL_Texture* scaled = _scaled->Find(_device, call.texture, vertices + q, copy);
        if (!scaled && run.empty()) {
            ++plain;
            continue;
        }
        if (plain) {
            ok = DrawRun(call, call.texture, vertices + q - plain * 4, plain * 4) && ok;
            plain = 0;
        }
        SDL_Texture* texture = scaled ? scaled : call.texture;
        if (texture != run_texture && !run.empty()) {
            ok = DrawRun(call, run_texture, run.data(), run.size()) && ok;
            run.clear();
        }
        run_texture = texture;
        run.insert(run.end(), scaled ? copy : vertices + q, (scaled ? copy : vertices + q) + 4);
    }
    if (plain) ok = DrawRun(call, call.texture, vertices + (count / 4 - plain) * 4, plain * 4) && ok;
    if (!run.empty()) ok = DrawRun(call, run_texture, run.data(), run.size()) && ok;
    return ok;
}

bool CCompositor::DrawRun(const FrameCall& call, SDL_Texture* texture, const SDL_Vertex* vertices, size_t count)
{
    const auto mode = SDL_BlendMode(call.blend);
    if (texture)
        SDL_SetTextureBlendMode(texture, mode);
    else
        SDL_SetRenderDrawBlendMode(_device, mode);
    const int quads = int(count / 4);
    ReserveQuads(unsigned(quads));
    const int* indices = texture ? _quad_indices.data() : _plain_indices.data();
    const int rc = SDL_RenderGeometry(_device, texture, vertices, int(count), indices, quads * 6);
    if (!texture) SDL_SetRenderDrawBlendMode(_device, SDL_BLENDMODE_BLEND);
    return rc == 0;
}

bool CCompositor::EndFrame()
{
    if (!_frame_begun) return false;
    // A frame that shows what the shown one did is neither drawn nor presented again; one that
    // differs in a few places is drawn again only there.
    bool presented = false;
    bool draw = true;
    bool partly = false;
    if (_holding) {
        const bool found = FindDamage(*_last_frame, *_frame, kScreenWidth, kScreenHeight, _damage, &_damage_lowest,
                                      &_damage_places);
        if (found && _damage.empty()) {
            draw = false;
        } else if (found && _output.HasCanvas()) {
            Redraw(_damage, _damage_lowest);
            partly = true;
        } else {
            Flush();
        }
    }
    // A frame drawn whole may show other pictures under any place.
    if (draw && !partly) _stills->Forget();
    if (draw) {
        presented = _output.Present(partly ? &_damage : nullptr);
        if (presented) ++_present_count;
        if (presented && partly) ++_partial_count;
    }
    _holding = false;
    std::swap(_frame, _last_frame);
    // A frame not drawn is what the window shows still.
    _have_last_frame = draw ? presented : true;
    _last_frame_drawable = _frame_drawable;
    _force_present = false;
    _frame_begun = false;
    _scaled->EndFrame();
    return presented;
}
