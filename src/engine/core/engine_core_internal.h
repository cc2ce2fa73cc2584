// The engine core's platform side, for the engine's own code and for tests: the window, the
// renderer, raw events and device textures, and the engine core on SDL itself. Nothing above the
// engine includes this header.
#pragma once

#include "engine/core/engine_core.h"
#include "engine/core/engine_input.h"
#include "engine/compositor/compositor_traits.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;
union SDL_Event;
struct SDL_Rect;
class CGraphics;
class CDirectInputState;
class CCompositor;

// Whether programs may move the system pointer under the video driver (Wayland lets none).
bool PointerMayBeMoved(const char* video_driver);

class IEnginePlatform {
public:
    virtual ~IEnginePlatform() = default;

    // The main window; null while there is none.
    virtual SDL_Window* GetWindow() const = 0;
    // The renderer; null while there is none.
    virtual SDL_Renderer* GetDevice() const = 0;
    // The window and renderer holder (gamma, world transform, screenshots); null in doubles.
    virtual CGraphics* GetGraphics() = 0;
    // Texture of the next draws; null draws untextured quads.
    virtual ZFRESULT SetTexture(unsigned stage, SDL_Texture* texture) = 0;
    // The window procedure: the scene's pump hands every event it takes here. Input events update
    // the input devices, render reset events reset the device; the result tells whether the event
    // activates (actActive) or deactivates (actInactive) the program.
    virtual int HandleEvent(const SDL_Event& event) = 0;
    // Device textures are made or about to be dropped, so equal draw calls may show other
    // pictures: the next frame is presented even when it draws what the last one did, and the
    // draws of this frame held back so far are sent now, while the textures they name exist.
    virtual void InvalidateFrame() = 0;
    // Sends the draws of the frame so far that are held back to the renderer, so that its pixels
    // can be read in the middle of a frame (the frame is then drawn whole).
    virtual void DrawHeldFrame() {}
};

// The platform side of the program's engine core (g_EngineCore); null when there is none.
inline IEnginePlatform* EnginePlatform()
{
    return g_EngineCore ? g_EngineCore->GetPlatform() : nullptr;
}

// The renderer of the program's engine core; null when there is none.
inline SDL_Renderer* EngineDevice()
{
    IEnginePlatform* platform = EnginePlatform();
    return platform ? platform->GetDevice() : nullptr;
}

// The SDL event type of the activation message (user.code 1 active, 0 inactive).
uint32_t GetActivationEventType();

// The engine core on SDL.
class CEngineCore : public IEngineCore, public IEnginePlatform, public IPointerScreen {
public:
    static CEngineCore& Instance();

    bool Init(const char* class_name, const char* title, bool windowed) override;
    void ReleaseQuadBuffer() override;
    EngineCallback SetCallback(int type, EngineCallback function) override;
    bool BeginFrame() override;
    bool Clear(uint32_t argb) override;
    bool EndFrame() override;
    void InvalidateQuadIndices() override;
    ZFRESULT CreateVertexBuffer(unsigned length, unsigned usage, unsigned fvf, unsigned pool,
                                VertexBufferPtr* out) override;
    ZFRESULT SetVertexShader(unsigned fvf) override;
    ZFRESULT DrawQuads(const void* vertices, unsigned quads, unsigned stride,
                       EBlend blend = EBlend::Alpha) override;
    void Activate(bool active) override;
    int GetScreenWidth() const override;
    int GetScreenHeight() const override;
    int GetHalfWidth() const override;
    int GetHalfHeight() const override;
    void GetScreenCenter(float& x, float& y) const override;
    void SetGamma(int level) override;
    void SetWorldTransform(float angle, float x, float y) override;
    bool ToggleFullscreen() override;
    bool IsFullscreen() const override;
    ISoundKeeper* GetSoundKeeper() const override;
    uint32_t GetFrameCount() const override;
    void SetFrameTime(float seconds) override;
    float GetFrameTime() const override;
    IEnginePlatform* GetPlatform() override { return this; }
    int AddDeviceResetListener(DeviceResetListener listener) override;
    void RemoveDeviceResetListener(int id) override;
    int AddActivationListener(ActivationListener listener) override;
    void RemoveActivationListener(int id) override;

    // IEnginePlatform
    SDL_Window* GetWindow() const override;
    SDL_Renderer* GetDevice() const override;
    CGraphics* GetGraphics() override;
    ZFRESULT SetTexture(unsigned stage, SDL_Texture* texture) override;
    int HandleEvent(const SDL_Event& event) override;
    void InvalidateFrame() override;
    void DrawHeldFrame() override;

    // IPointerScreen (the rest is shared with IEngineCore)
    void WarpPointer(int x, int y) override;
    bool SetRelativePointer(bool relative) override;
    bool GetSystemPointer(int& x, int& y) override;

    // Takes every waiting event and hands it to HandleEvent (for loops that run outside a scene:
    // loading screens, tests). Returns the number of events taken; a quit event is put back.
    int PumpEvents();

    // The next frame is drawn and presented whole, as after the window lost its pixels, whatever it
    // changes (for benchmarks that weigh what drawing only the changed places spares).
    void PresentWhole();
    // How many frames were presented (a frame equal to the shown one is not).
    uint32_t GetPresentCount() const;
    // Of those, how many were drawn again only where they changed.
    uint32_t GetPartialPresentCount() const;
    // How many scaled copies of pictures are held (see compositor_scaled_copies.h).
    size_t GetScaledCopyCount() const;
    // How many places have their still layers kept (see compositor_still_layers.h).
    size_t GetStillTileCount() const;
    // The quad capacity of the shared index array (grows exactly to the largest draw).
    unsigned GetQuadCapacity() const;
    // Writes the next "%08d.tga" of the user folder (or of the given folder, ending in '/') from
    // the current frame; false on failure.
    bool SaveScreenshot();
    bool SaveScreenshot(const std::string& folder);
    // The shown frame as 800 x 600 BGRA rows: as the screen holds it, or (`redraw`) drawn whole
    // again from its draws with the gamma grey; false when it cannot be read.
    bool ReadShownFrame(bool redraw, std::vector<uint8_t>& pixels);
    // The screenshot number that the next SaveScreenshot in the folder would use.
    static int NextScreenshotNumber(const std::string& folder);
    // Releases window and renderer (also done at exit). The device reset listeners hear "before"
    // while the renderer still exists, and "after" when Init has made a new one.
    void Shutdown();

    ~CEngineCore() override;

private:
    CEngineCore();
    CEngineCore(const CEngineCore&) = delete;
    CEngineCore& operator=(const CEngineCore&) = delete;

    void FireCallback(int type);
    void FireResetListeners(bool after);
    void ResetDevice();

    std::unique_ptr<CGraphics> _graphics;
    std::unique_ptr<CDirectInputState> _input;
    SDL_Renderer* _device = nullptr;
    bool _rebind = false;
    bool _reset_pending = false;
    bool _minimized = false;
    bool _toggling = false;
    bool _device_dropped = false;        // listeners heard "before" of a renderer since released
    uint32_t _frame_count = 0;
    float _frame_time = 0.0f;
    std::map<int, EngineCallback> _callbacks;
    std::vector<std::pair<int, DeviceResetListener>> _reset_listeners;
    std::vector<std::pair<int, ActivationListener>> _activation_listeners;
    int _next_listener_id = 1;
    SDL_Texture* _texture = nullptr;
    unsigned _fvf = ZF_FVF_2DPNT1;
    // The frame's draws and how they reach the window (see compositor.h).
    std::unique_ptr<CCompositor> _compositor;
};
