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
#include "engine/compositor/compositor.h"
#include "engine/core/engine_graphics_internal.h"
#include "engine/base/engine_helpers.h"
#include "engine/core/engine_input_internal.h"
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

CEngineCore& CEngineCore::Instance()
{
    static CEngineCore core;
    return core;
}

CEngineCore::CEngineCore()
    : _graphics(std::make_unique<CGraphics>()),
      _input(std::make_unique<CDirectInputState>()),
      _callbacks {{cbBeforeReset, nullptr}, {cbAfterReset, nullptr}, {cbAfterToggle, nullptr}},
      _compositor(std::make_unique<CCompositor>(*_graphics))
{
    _graphics->SetBeforeDirectDraw([this] { _compositor->Flush(); });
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
    _reset_pending = false;
    _minimized = false;
    _compositor->Release();
    if (!_graphics->Create(class_name, title, windowed)) {
        _device = nullptr;
        return false;
    }
    _device = _graphics->GetDevice();
    _compositor->SetDevice(_device);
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
    _texture = nullptr;
    _compositor->Release();
    CMouse::Instance().SetController(nullptr);
    CKeyboard::Instance().SetController(nullptr);
    CJoystick::Instance().SetController(nullptr);
    _input->Release();
    _graphics->Release();
    _device = nullptr;
    _compositor->SetDevice(nullptr);
}

void CEngineCore::ReleaseQuadBuffer()
{
    _compositor->ReleaseQuads();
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
    _compositor->Release();
    FireResetListeners(false);
    if (!_graphics->Reset()) THROW_ERROR("failed to reset D3DDevice");
    FireResetListeners(true);
    FireCallback(cbAfterReset);
    InvalidateQuadIndices();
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
    _compositor->BeginFrame();
    return true;
}

bool CEngineCore::Clear(uint32_t argb)
{
    _compositor->Clear(argb);
    return true;
}

bool CEngineCore::EndFrame()
{
    if (!_compositor->InFrame()) return false;
    CMouse::Instance().DrawCursor();

    CKeyboard& kb = CKeyboard::Instance();
    if (kb.IsKeyDown(DIK_SYSRQ)) {
        if (!SaveScreenshot()) GetLog().Error("Error: failed to save the screenshot.");
    }
    // The gamma level brightens what is shown, not what the screenshot keeps.
    if (const int add = _graphics->GetGammaAdd(); add > 0) _compositor->Gamma(add);
    const bool presented = _compositor->EndFrame();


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

    // The shared index arrays hold exactly the largest draw so far.
    _compositor->ReserveQuads(quads);
    _rebind = false;
    if (quads == 0) return ZF_OK;
    if (!vertices || stride < sizeof(VERTEX_2DPNT1)) return ZF_FAIL;

    std::vector<SDL_Vertex>& out = _compositor->Scratch();
    out.resize(size_t(quads) * 4);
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
        o.color.a = Uint8(v.color >> 24);
        o.color.r = Uint8(v.color >> 16);
        o.color.g = Uint8(v.color >> 8);
        o.color.b = Uint8(v.color);
        o.tex_coord.x = v.u;
        o.tex_coord.y = v.v;
    }
    return _compositor->Quads(_texture, out, blend == EBlend::Add) ? ZF_OK : ZF_FAIL;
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
    // The middle of the game's pixel: its corner, scaled to a larger window and cut to whole
    // pixels, can land in the window pixel that reads back as the game's pixel above or left of it.
    int wx = x, wy = y;
    if (_device) _graphics->LogicalToWindow(float(x) + 0.5f, float(y) + 0.5f, wx, wy);
    if (SDL_GetRelativeMouseMode()) {
        // While the mouse's movement is taken, only a warp on the desktop moves the system pointer.
        int left = 0, top = 0;
        SDL_GetWindowPosition(window, &left, &top);
        SDL_WarpMouseGlobal(left + wx, top + wy);
        return;
    }
    SDL_WarpMouseInWindow(window, wx, wy);
}

bool CEngineCore::ToggleFullscreen()
{
    if (_toggling) return false;
    _toggling = true;
    const bool begun = _compositor->InFrame();
    if (begun) EndFrame();
    FireCallback(cbBeforeReset);
    const bool ok = _graphics->ToggleMode();
    _compositor->ForcePresent();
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
size_t CEngineCore::GetScaledCopyCount() const { return _compositor->GetScaledCopyCount(); }
size_t CEngineCore::GetStillTileCount() const { return _compositor->GetStillTileCount(); }
void CEngineCore::PresentWhole() { _compositor->ForcePresent(); }
uint32_t CEngineCore::GetPresentCount() const { return _compositor->GetPresentCount(); }
uint32_t CEngineCore::GetPartialPresentCount() const { return _compositor->GetPartialPresentCount(); }
unsigned CEngineCore::GetQuadCapacity() const { return _compositor->GetQuadCapacity(); }
void CEngineCore::InvalidateFrame() { _compositor->Invalidate(); }
void CEngineCore::DrawHeldFrame() { _compositor->Flush(); }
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
        _compositor->ForcePresent();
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
            _compositor->ForcePresent();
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
            _compositor->ForcePresent();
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
    // Without the draws (textures they name were dropped) the screen is read as it is.
    if (!_compositor->CanDrawAgain()) return _graphics->SaveScreenshot(folder + name);
    return _graphics->SaveScreenshot(folder + name, [this] { _compositor->DrawAgain(false); });
}

bool CEngineCore::ReadShownFrame(bool redraw, std::vector<uint8_t>& pixels)
{
    if (!_device || _compositor->InFrame()) return false;
    int w = 0, h = 0;
    bool drawn = true;
    const bool ok = redraw ? _graphics->ReadScreen([&] { drawn = _compositor->DrawAgain(true); }, pixels, w, h)
                           : _graphics->ReadScreen(nullptr, pixels, w, h);
    if (!drawn) return false;
    return ok && w == CGraphics::kScreenWidth && h == CGraphics::kScreenHeight;
}
