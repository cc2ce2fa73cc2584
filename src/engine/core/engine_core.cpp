#include "engine/core/engine_core_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/base/engine_filesys.h"
#include "engine/core/engine_covers.h"
#include "engine/core/engine_frame_record.h"
#include "engine/core/engine_graphics_internal.h"
#include "engine/base/engine_helpers.h"
#include "engine/core/engine_input_internal.h"
#include "engine/core/engine_scaled_copies.h"
#include "engine/core/engine_still_layers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_userfolder.h"

IEngineCore* g_EngineCore = &CEngineCore::Instance();
ISoundKeeper* g_SoundKeeper = nullptr;

IEngineCore& ProgramEngineCore()
{
    return CEngineCore::Instance();
}

// ---------------------------------------------------------------------------------------------
// Activation message and the focus switch

uint32_t GetActivationEventType()
{
    static const uint32_t type = [] {
        Uint32 t = SDL_RegisterEvents(1);
        return t == Uint32(-1) ? Uint32(SDL_USEREVENT) : t;
    }();
    return type;
}

void PostActivationMessage(bool active)
{
    SDL_Event e {};
    e.type = GetActivationEventType();
    e.user.code = active ? 1 : 0;
    SDL_PushEvent(&e);
}

namespace {
int g_IgnoreFocus = -1;     // -1: not yet read from the environment
}

void SetIgnoreFocus(bool ignore)
{
    g_IgnoreFocus = ignore ? 1 : 0;
}

bool GetIgnoreFocus()
{
    if (g_IgnoreFocus < 0) {
        const char* v = std::getenv("ZF_IGNORE_FOCUS");
        g_IgnoreFocus = (v && *v && *v != '0') ? 1 : 0;
    }
    return g_IgnoreFocus == 1;
}

// ---------------------------------------------------------------------------------------------
// CEngineCore

struct CEngineCore::Geometry {
    std::vector<SDL_Vertex> vertices;     // of DrawQuads
    std::vector<SDL_Vertex> culled;       // of a batch drawn again in part
    std::vector<SDL_Vertex> run;          // of a batch drawn partly from scaled copies
    std::vector<SDL_Rect> covers;         // of a batch, before they are noted
};

CEngineCore& CEngineCore::Instance()
{
    static CEngineCore core;
    return core;
}

CEngineCore::CEngineCore()
    : _graphics(std::make_unique<CGraphics>()),
      _input(std::make_unique<CDirectInputState>()),
      _callbacks {{cbBeforeReset, nullptr}, {cbAfterReset, nullptr}, {cbAfterToggle, nullptr}},
      _geometry(std::make_unique<Geometry>()),
      _scaled(std::make_unique<CScaledCopies>()),
      _stills(std::make_unique<CStillLayers>()),
      _frame(std::make_unique<FrameRecord>()),
      _last_frame(std::make_unique<FrameRecord>())
{
    _graphics->SetBeforeDirectDraw([this] { Flush(); });
}

CEngineCore::~CEngineCore()
{
    // At exit: the input singletons and the owners of reset listeners may be gone already, so only
    // what the core owns is touched (a program drops its textures before it ends).
    ReleaseQuadBuffer();
    _callbacks.clear();
    _input->Release();
    _graphics->Release();
    _device = nullptr;
    _texture = nullptr;
}

bool CEngineCore::Init(const char* class_name, const char* title, bool windowed)
{
    // A second start makes a new renderer: what was made on the old one goes first.
    if (_device) Shutdown();
    _frame_begun = false;
    _reset_pending = false;
    _minimized = false;
    _have_last_frame = false;
    _holding = false;
    if (!_graphics->Create(class_name, title, windowed)) {
        _device = nullptr;
        return false;
    }
    _device = _graphics->GetDevice();
    if (_device_dropped) {
        _device_dropped = false;
        FireResetListeners(true);
    }
    if (!_input->Init()) {
        Shutdown();
        return false;
    }
    CMouse::Instance().SetController(_input.get());
    CMouse::Instance().SetScreen(this);
    CKeyboard::Instance().SetController(_input.get());
    CJoystick::Instance().SetController(_input.get());
    _input->Acquire();
    _frame_count = 0;
    return true;
}

void CEngineCore::Shutdown()
{
    // Textures must not outlive their renderer (nor be taken for ones of a later renderer that
    // happens to get the same address): the listeners drop theirs while the renderer still exists,
    // and hear "after" once a new one is made.
    if (_device && !_device_dropped) {
        _device_dropped = true;
        FireResetListeners(false);
    }
    _frame_begun = false;
    _holding = false;
    _have_last_frame = false;
    _texture = nullptr;
    _scaled->Clear();
    _stills->Release();
    CMouse::Instance().SetController(nullptr);
    CKeyboard::Instance().SetController(nullptr);
    CJoystick::Instance().SetController(nullptr);
    _input->Release();
    _graphics->Release();
    _device = nullptr;
}

void CEngineCore::ReleaseQuadBuffer()
{
    _quad_indices.clear();
    _quad_indices.shrink_to_fit();
    _plain_indices.clear();
    _plain_indices.shrink_to_fit();
    _quad_capacity = 0;
}

EngineCallback CEngineCore::SetCallback(int type, EngineCallback function)
{
    EngineCallback old = _callbacks[type];
    _callbacks[type] = function;
    return old;
}

void CEngineCore::FireCallback(int type)
{
    VERIFY_SOFT(_callbacks.find(type) != _callbacks.end());
    auto it = _callbacks.find(type);
    if (it != _callbacks.end() && it->second) it->second();
}

void CEngineCore::FireResetListeners(bool after)
{
    auto listeners = _reset_listeners;     // a listener may remove itself
    for (auto& l : listeners)
        if (l.second) l.second(after);
}

int CEngineCore::AddDeviceResetListener(DeviceResetListener listener)
{
    const int id = _next_listener_id++;
    _reset_listeners.emplace_back(id, std::move(listener));
    return id;
}

void CEngineCore::RemoveDeviceResetListener(int id)
{
    auto it = std::find_if(_reset_listeners.begin(), _reset_listeners.end(),
                           [id](const auto& l) { return l.first == id; });
    if (it != _reset_listeners.end()) _reset_listeners.erase(it);
}

int CEngineCore::AddActivationListener(ActivationListener listener)
{
    const int id = _next_listener_id++;
    _activation_listeners.emplace_back(id, std::move(listener));
    return id;
}

void CEngineCore::RemoveActivationListener(int id)
{
    auto it = std::find_if(_activation_listeners.begin(), _activation_listeners.end(),
                           [id](const auto& l) { return l.first == id; });
    if (it != _activation_listeners.end()) _activation_listeners.erase(it);
}

void CEngineCore::ResetDevice()
{
    _reset_pending = false;
    CLog& log = GetLog();
    log.Message(" ");
    log.Message("*********   Device lost... *************");
    FireCallback(cbBeforeReset);
    _texture = nullptr;
    _scaled->Clear();
    _stills->Release();
    FireResetListeners(false);
    if (!_graphics->Reset()) THROW_ERROR("failed to reset D3DDevice");
    FireResetListeners(true);
    FireCallback(cbAfterReset);
    InvalidateQuadIndices();
    _have_last_frame = false;
    log.Message("********* Device restored *************");
    log.Message(" ");
}

bool CEngineCore::BeginFrame()
{
    if (!_device) return false;
    if (_reset_pending) ResetDevice();
    SetVertexShader(ZF_FVF_2DPNT1);
    CMouse::Instance().Update();
    CKeyboard& kb = CKeyboard::Instance();
    kb.Update();
    // Alt+Enter switches the mode once per press, before the frame, and does nothing else: its
    // Return presses no button of the scene.
    const bool alt = kb.IsKeyDown(DIK_LMENU) || kb.IsKeyDown(DIK_RMENU);
    const bool fresh = kb.IsKeyPressed(DIK_RETURN) || kb.IsKeyPressed(DIK_LMENU) || kb.IsKeyPressed(DIK_RMENU);
    if (alt && kb.IsKeyDown(DIK_RETURN) && fresh) {
        kb.ConsumeKey(DIK_RETURN);
        ToggleFullscreen();
    }
    _frame_begun = true;
    _frame->Clear();
    _holding = _have_last_frame && !_force_present;
    return true;
}

bool CEngineCore::Clear(uint32_t argb)
{
    FrameCall call;
    call.kind = FrameCall::kClear;
    call.colour = argb;
    Submit(call, nullptr, 0);
    return true;
}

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

} // namespace

bool CEngineCore::Submit(FrameCall call, const SDL_Vertex* vertices, size_t count)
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

void CEngineCore::Flush()
{
    if (!_holding) return;
    _holding = false;
    for (const FrameCall& call : _frame->calls) Execute(*_frame, call);
}

void CEngineCore::Redraw(const std::vector<SDL_Rect>& damage, const std::vector<size_t>& lowest)
{
    _holding = false;
    // The still layers under a place are kept only for frames that begin by clearing the screen.
    const auto& calls = _frame->calls;
    const bool stills = !calls.empty() && calls.front().kind == FrameCall::kClear && lowest.size() == damage.size();
    if (stills) {
        _stills->NextFrame();
        for (size_t i = 0; i < damage.size(); ++i) _stills->Changed(damage[i], lowest[i]);
    }
    else
        _stills->Forget();
    const auto draw = [this](size_t first, size_t last, const SDL_Rect& clip) {
        DrawClipped(clip, LastCover(*_frame, clip, first, last), last);
    };
    for (size_t i = 0; i < damage.size(); ++i) {
        _graphics->BeginDamage(damage[i]);
        const size_t first = stills ? _stills->Draw(_device, damage[i], lowest[i], CGraphics::kScreenWidth,
                                                    CGraphics::kScreenHeight, draw)
                                    : 0;
        DrawClipped(damage[i], LastCover(*_frame, damage[i], first, calls.size()), calls.size());
    }
    _graphics->EndDamage();
}

void CEngineCore::DrawClipped(const SDL_Rect& r, size_t first, size_t last)
{
    std::vector<SDL_Vertex>& kept = _geometry->culled;
    _graphics->BeginDamage(r);
    // A pixel of the rectangle may take colour from a quad whose corners lie a pixel outside it.
    const float x0 = float(r.x) - 1.0f, y0 = float(r.y) - 1.0f;
    const float x1 = float(r.x + r.w) + 1.0f, y1 = float(r.y + r.h) + 1.0f;
    const auto outside = [&](float l, float t, float rr, float b) { return rr < x0 || l > x1 || b < y0 || t > y1; };
    for (size_t i = first; i < last && i < _frame->calls.size(); ++i) {
        const FrameCall& call = _frame->calls[i];
        if (call.kind != FrameCall::kQuads || call.count <= 4) {
            const DrawBounds& b = call.bounds;
            if (call.kind != FrameCall::kQuads || !outside(b.x0, b.y0, b.x1, b.y1)) Execute(*_frame, call);
            continue;
        }
        if (outside(call.bounds.x0, call.bounds.y0, call.bounds.x1, call.bounds.y1)) continue;
        // Of a batch only the quads that reach into the rectangle: the software renderer
        // spends as much on a quad it clips away as on a small one it draws.
        kept.clear();
        const SDL_Vertex* v = _frame->vertices.data() + call.first;
        for (size_t q = 0; q + 4 <= call.count; q += 4, v += 4) {
            const float l = std::min(std::min(v[0].position.x, v[1].position.x), std::min(v[2].position.x, v[3].position.x));
            const float rr = std::max(std::max(v[0].position.x, v[1].position.x), std::max(v[2].position.x, v[3].position.x));
            const float t = std::min(std::min(v[0].position.y, v[1].position.y), std::min(v[2].position.y, v[3].position.y));
            const float b = std::max(std::max(v[0].position.y, v[1].position.y), std::max(v[2].position.y, v[3].position.y));
            if (!outside(l, t, rr, b)) kept.insert(kept.end(), v, v + 4);
        }
        if (!kept.empty()) DrawVertices(call, kept.data(), kept.size());
    }
}

bool CEngineCore::Execute(const FrameRecord& frame, const FrameCall& call)
{
    switch (call.kind) {
    case FrameCall::kClear:
        return _graphics->Clear(call.colour);
    case FrameCall::kGamma:
        _graphics->DrawGammaOverlay();
        return true;
    case FrameCall::kQuads:
        break;
    }
    return DrawVertices(call, frame.vertices.data() + call.first, call.count);
}

bool CEngineCore::DrawVertices(const FrameCall& call, const SDL_Vertex* vertices, size_t count)
{
    if (!_device) return false;
    if (!call.texture || !_graphics->IsSoftware() || !_graphics->HasCanvas())
        return DrawRun(call, call.texture, vertices, count);
    // In software, quads drawn at another size than their pictures' are drawn from scaled copies:
    // the batch goes out in runs of one texture each, in its own order.
    std::vector<SDL_Vertex>& run = _geometry->run;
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

bool CEngineCore::DrawRun(const FrameCall& call, SDL_Texture* texture, const SDL_Vertex* vertices, size_t count)
{
    const auto mode = SDL_BlendMode(call.blend);
    if (texture)
        SDL_SetTextureBlendMode(texture, mode);
    else
        SDL_SetRenderDrawBlendMode(_device, mode);
    const int quads = int(count / 4);
    const int* indices = texture ? _quad_indices.data() : _plain_indices.data();
    const int rc = SDL_RenderGeometry(_device, texture, vertices, int(count), indices, quads * 6);
    if (!texture) SDL_SetRenderDrawBlendMode(_device, SDL_BLENDMODE_BLEND);
    return rc == 0;
}

bool CEngineCore::EndFrame()
{
    if (!_frame_begun) return false;
    CMouse::Instance().DrawCursor();

    CKeyboard& kb = CKeyboard::Instance();
    if (kb.IsKeyDown(DIK_SYSRQ)) {
        if (!SaveScreenshot()) GetLog().Error("Error: failed to save the screenshot.");
    }
    // The gamma level brightens what is shown, not what the screenshot keeps.
    if (const int add = _graphics->GetGammaAdd(); add > 0) {
        FrameCall gamma;
        gamma.kind = FrameCall::kGamma;
        gamma.colour = uint32_t(add);
        Submit(gamma, nullptr, 0);
    }
    // A frame that shows what the shown one did is neither drawn nor presented again; one that
    // differs in a few places is drawn again only there.
    bool presented = true;
    bool draw = true;
    bool partly = false;
    if (_holding) {
        const bool found = FindDamage(*_last_frame, *_frame, CGraphics::kScreenWidth, CGraphics::kScreenHeight,
                                      _damage, &_damage_lowest);
        if (found && _damage.empty()) {
            draw = false;
        } else if (found && _graphics->HasCanvas()) {
            Redraw(_damage, _damage_lowest);
            partly = true;
        } else {
            Flush();
        }
    }
    // A frame drawn whole may show other pictures under any place.
    if (draw && !partly) _stills->Forget();
    if (draw) {
        presented = _graphics->Present(partly ? &_damage : nullptr);
        if (presented) ++_present_count;
    }
    _holding = false;
    std::swap(_frame, _last_frame);
    _have_last_frame = presented;
    _force_present = false;
    _frame_begun = false;


    _scaled->EndFrame();
    ++_frame_count;
    return presented;
}

void CEngineCore::InvalidateQuadIndices()
{
    _rebind = true;
}

ZFRESULT CEngineCore::CreateVertexBuffer(unsigned length, unsigned, unsigned, unsigned, VertexBufferPtr* out)
{
    if (!out) return ZF_FAIL;
    *out = std::make_shared<CVertexBuffer>(length / sizeof(VERTEX_2DPNT1));
    return ZF_OK;
}

ZFRESULT CEngineCore::SetVertexShader(unsigned fvf)
{
    _fvf = fvf;
    return _device ? ZF_OK : ZF_FAIL;
}

ZFRESULT CEngineCore::SetTexture(unsigned stage, SDL_Texture* texture)
{
    if (stage == 0) _texture = texture;
    return _device ? ZF_OK : ZF_FAIL;
}

ZFRESULT CEngineCore::DrawQuads(const void* vertices, unsigned quads, unsigned stride, EBlend blend)
{
    if (!_device) return ZF_FAIL;
    if (quads > unsigned(INT_MAX / 6)) return ZF_FAIL;

    // The shared index arrays hold exactly the largest draw so far. Textured quads (top-left,
    // top-right, bottom-left, bottom-right) are split along the top-left to bottom-right diagonal,
    // which the software renderer recognises as one rectangle copy when the quad is axis-aligned;
    // untextured quads keep the other diagonal, whose triangles honour every blend mode there.
    if (quads > _quad_capacity) {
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
    _rebind = false;
    if (quads == 0) return ZF_OK;
    if (!vertices || stride < sizeof(VERTEX_2DPNT1)) return ZF_FAIL;

    std::vector<SDL_Vertex>& out = _geometry->vertices;
    out.resize(size_t(quads) * 4);
    const auto* traits = _texture ? static_cast<const DeviceTextureTraits*>(SDL_GetTextureUserData(_texture)) : nullptr;
    const bool tinted = traits && traits->tinted;
    // A picture of one colour (a fade, a flat panel) is drawn as coloured quads: the software
    // renderer fills them in place, where a stretched and tinted copy of a texture would go through
    // a smoothed picture of the whole destination made for each draw.
    const bool flat = traits && traits->uniform;
    bool opaque = traits && traits->opaque;
    const char* p = static_cast<const char*>(vertices);
    const bool identity = _graphics->IsWorldIdentity();
    for (size_t i = 0; i < out.size(); ++i, p += stride) {
        const VERTEX_2DPNT1& v = *reinterpret_cast<const VERTEX_2DPNT1*>(p);
        // The sprite layer moves every corner by -0.5 for pixel centres at whole coordinates;
        // SDL's pixel centres lie at +0.5, so the offset is taken back here.
        float x = v.x + 0.5f, y = v.y + 0.5f;
        if (!identity) _graphics->TransformPoint(x, y);
        SDL_Vertex& o = out[i];
        o.position.x = x;
        o.position.y = y;
        // A texture that holds the tint already is drawn white where the vertex asks for it.
        uint32_t colour = tinted && (v.color & 0xFFFFFFu) == traits->tint ? (v.color | 0xFFFFFFu) : v.color;
        if (flat) colour = Modulate(colour, traits->colour);
        o.color.a = Uint8(colour >> 24);
        o.color.r = Uint8(colour >> 16);
        o.color.g = Uint8(colour >> 8);
        o.color.b = Uint8(colour);
        o.tex_coord.x = v.u;
        o.tex_coord.y = v.v;
        opaque = opaque && o.color.a == 0xFF;
    }

    // In software onto the canvas, an upright textured quad of one colour is drawn as a copy to
    // the whole pixels its corner and size cut towards zero give: it is put there now, so that a
    // quad moving or growing by less than a pixel shows, and damages, nothing new.
    if (_texture && !flat && _graphics->IsSoftware() && _graphics->HasCanvas()) SnapToPixels(out);

    // Blending an opaque texture at full alpha gives its own pixels: they are copied instead.
    FrameCall call;
    call.texture = flat ? nullptr : _texture;
    call.blend = blend == EBlend::Add ? SDL_BLENDMODE_ADD : (opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const bool ok = Submit(call, out.data(), out.size());
    // What the draw hides wholly: a change under it does not show.
    const size_t index = _frame->calls.size() - 1;
    if (_frame_begun && _have_last_frame && !_force_present && index < _last_frame->calls.size() && _frame->SameCall(index, *_last_frame, index)) {
        // The same draw as on the last frame: the same covers.
        const FrameCall& last = _last_frame->calls[index];
        for (size_t c = 0; c < last.cover_count; ++c) _frame->AddCover(_last_frame->covers[last.cover_first + c]);
    } else if (_frame_begun && blend != EBlend::Add && traits &&
        (traits->opaque || !traits->clear_blocks.empty() || (flat && (traits->colour >> 24) == 0xFF))) {
        NoteCovers(*traits, flat ? nullptr : _texture, out, _geometry->covers, *_frame);
    }
    return ok ? ZF_OK : ZF_FAIL;
}

void CEngineCore::Activate(bool active)
{
    auto listeners = _activation_listeners;     // a listener may remove itself
    for (auto& l : listeners)
        if (l.second) l.second(active);
    if (active)
        _graphics->ApplyGamma();
    else
        _graphics->RestoreGamma();
}

int CEngineCore::GetScreenWidth() const { return CGraphics::kScreenWidth; }
int CEngineCore::GetScreenHeight() const { return CGraphics::kScreenHeight; }
int CEngineCore::GetHalfWidth() const { return GetScreenWidth() / 2; }
int CEngineCore::GetHalfHeight() const { return GetScreenHeight() / 2; }

void CEngineCore::GetScreenCenter(float& x, float& y) const
{
    x = float(GetScreenWidth() / 2);
    y = float(GetScreenHeight() / 2);
}

void CEngineCore::SetGamma(int level)
{
    _graphics->SetGammaLevel(level);
}

void CEngineCore::SetWorldTransform(float angle, float x, float y)
{
    _graphics->SetWorldTransform(angle, x, y);
}

SDL_Window* CEngineCore::GetWindow() const { return _graphics->GetWindow(); }

void CEngineCore::WarpPointer(int x, int y)
{
    SDL_Window* window = GetWindow();
    if (!window || !PointerMayBeMoved(SDL_GetCurrentVideoDriver())) return;
    int wx = x, wy = y;
    if (_device) _graphics->LogicalToWindow(float(x), float(y), wx, wy);
    SDL_WarpMouseInWindow(window, wx, wy);
}

bool CEngineCore::ToggleFullscreen()
{
    if (_toggling) return false;
    _toggling = true;
    const bool begun = _frame_begun;
    if (begun) EndFrame();
    FireCallback(cbBeforeReset);
    const bool ok = _graphics->ToggleMode();
    _force_present = true;
    InvalidateQuadIndices();
    CMouse::Instance().UpdatePointerMode();  // full screen may take the mouse's movement
    CMouse::Instance().ApplyCursor();       // the switch may have shown or hidden the pointer
    FireCallback(cbAfterReset);
    if (begun) BeginFrame();
    _toggling = false;
    if (!ok) return false;
    FireCallback(cbAfterToggle);
    PostActivationMessage(true);
    return true;
}

bool CEngineCore::IsFullscreen() const { return !_graphics->IsWindowed(); }
size_t CEngineCore::GetScaledCopyCount() const { return _scaled->GetCount(); }
size_t CEngineCore::GetStillTileCount() const { return _stills->GetTileCount(); }

void CEngineCore::InvalidateFrame()
{
    _force_present = true;
    // Textures were made or dropped: a picture's address may now name another picture.
    _scaled->Clear();
    _stills->Forget();
}
CGraphics* CEngineCore::GetGraphics() { return _graphics.get(); }
SDL_Renderer* CEngineCore::GetDevice() const { return _device; }
ISoundKeeper* CEngineCore::GetSoundKeeper() const { return g_SoundKeeper; }
uint32_t CEngineCore::GetFrameCount() const { return _frame_count; }
void CEngineCore::SetFrameTime(float seconds) { _frame_time = seconds; }
float CEngineCore::GetFrameTime() const { return _frame_time; }

int CEngineCore::HandleEvent(const SDL_Event& e)
{
    if (e.type == GetActivationEventType())
        return e.user.code ? actActive : actInactive;

    switch (e.type) {
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        _reset_pending = true;
        _force_present = true;
        return actNone;
    case SDL_WINDOWEVENT:
        _input->HandleEvent(e);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window shows a stale or empty picture until the next present.
            _force_present = true;
            return actNone;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return GetIgnoreFocus() ? actNone : actInactive;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // An activation while minimised does not count.
            return (GetIgnoreFocus() || _minimized) ? actNone : actActive;
        case SDL_WINDOWEVENT_MINIMIZED:
            _minimized = true;
            return actInactive;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            _force_present = true;
            if (_minimized) {
                _minimized = false;
                return actActive;
            }
            return actNone;
        default:
            return actNone;
        }
    default:
        _input->HandleEvent(e);
        return actNone;
    }
}

int CEngineCore::PumpEvents()
{
    int n = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            SDL_PushEvent(&e);
            break;
        }
        HandleEvent(e);
        ++n;
    }
    return n;
}

int CEngineCore::NextScreenshotNumber(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    bool found = false;
    long long best = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 4) continue;
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".tga") continue;
        // The name read as a decimal number; a name that does not begin with digits counts as 0.
        long long n = 0;
        for (char c : name) {
            if (c < '0' || c > '9') break;
            n = std::min(n * 10 + (c - '0'), (long long)INT_MAX - 1);
        }
        found = true;
        best = std::max(best, n);
    }
    return found ? int(best + 1) : 0;
}

bool CEngineCore::SaveScreenshot()
{
    // Without a user folder a shot has no place: it never goes to the current folder.
    if (GetUserDataFolder().empty()) {
        GetLog().Warning("Warning: screenshot not saved: there is no user folder.");
        return false;
    }
    return SaveScreenshot(GetUserDataFolder());
}

bool CEngineCore::SaveScreenshot(const std::string& folder)
{
    if (!_device) return false;
    SDL_Delay(100);
    char name[32];
    std::snprintf(name, sizeof name, "%08d.tga", NextScreenshotNumber(folder));
    // Only at the end of the numbers can the name be taken: an older shot is never overwritten.
    if (FileExists(folder + name)) return false;
    // The frame so far (the shown one outside a frame), drawn again at the screen's own size and
    // without the gamma level.
    const FrameRecord& frame = _frame_begun ? *_frame : *_last_frame;
    return _graphics->SaveScreenshot(folder + name, [this, &frame] {
        for (const FrameCall& call : frame.calls)
            if (call.kind != FrameCall::kGamma) Execute(frame, call);
    });
}
