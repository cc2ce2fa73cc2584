// The engine core's platform side, for the engine's own code and for tests: the window, the
// renderer, raw events and device textures, and the engine core on SDL itself. Nothing above the
// engine includes this header.
#pragma once

#include "engine/core/engine_core.h"
#include "engine/core/engine_input.h"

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
class CScaledCopies;
class CStillLayers;
struct FrameCall;
struct FrameRecord;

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
    // The next frame is presented even when it draws what the last one did (device textures
    // were made or dropped, so equal draw calls may show other pictures).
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

// What the renderer may know of a device texture (its user data; none for a texture without it):
// fully opaque textures are drawn without blending, and a texture whose colour already holds a
// tint draws vertices of that tint as white.
struct DeviceTextureTraits {
    bool opaque = false;
    bool tinted = false;
    uint32_t tint = 0xFFFFFF;      // RGB multiplied into the pixels when tinted
    bool uniform = false;          // every pixel is `colour` (ARGB)
    uint32_t colour = 0;
    // Which blocks of 4 x 4 texels are wholly opaque, as running sums of those that are not, a row
    // of (blocks_w + 1) sums per block row and one more row (empty when not known): an upright
    // draw of an opaque part hides what lies under it (see engine_covers.h).
    int blocks_w = 0, blocks_h = 0;
    std::vector<uint16_t> clear_blocks;
};

// Notes in `traits` which blocks of the w x h ARGB picture are wholly opaque (after `opaque` is
// set: a picture opaque throughout needs no blocks). Pictures of more blocks than the sums can
// count are left unknown.
void FindOpaqueBlocks(DeviceTextureTraits& traits, const uint32_t* pixels, int w, int h);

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
    void DrawHeldFrame() override { Flush(); }

    // IPointerScreen (the rest is shared with IEngineCore)
    void WarpPointer(int x, int y) override;
    bool SetRelativePointer(bool relative) override;

    // Takes every waiting event and hands it to HandleEvent (for loops that run outside a scene:
    // loading screens, tests). Returns the number of events taken; a quit event is put back.
    int PumpEvents();

    // How many frames were presented (a frame equal to the shown one is not).
    uint32_t GetPresentCount() const { return _present_count; }
    // How many scaled copies of pictures are held (see engine_scaled_copies.h).
    size_t GetScaledCopyCount() const;
    // How many places have their still layers kept (see engine_still_layers.h).
    size_t GetStillTileCount() const;
    // The quad capacity of the shared index array (grows exactly to the largest draw).
    unsigned GetQuadCapacity() const { return _quad_capacity; }
    // Writes the next "%08d.tga" of the user folder (or of the given folder, ending in '/') from
    // the current frame; false on failure.
    bool SaveScreenshot();
    bool SaveScreenshot(const std::string& folder);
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

    // Records a draw of the frame. While there is a shown frame to compare with, the draws are held
    // back until the frame ends; then only what differs from the shown frame is drawn again.
    bool Submit(FrameCall call, const SDL_Vertex* vertices, size_t count);
    bool Execute(const FrameRecord& frame, const FrameCall& call);
    bool DrawVertices(const FrameCall& call, const SDL_Vertex* vertices, size_t count);
    // One SDL draw of quads of one texture.
    bool DrawRun(const FrameCall& call, SDL_Texture* texture, const SDL_Vertex* vertices, size_t count);
    // Sends the held draws to the renderer: the whole frame.
    void Flush();
    // Draws the held frame again inside the damaged rectangles only; `lowest` gives for each the
    // first draw that changed in it (the still layers below are copied where they are kept).
    void Redraw(const std::vector<SDL_Rect>& damage, const std::vector<size_t>& lowest);
    // Draws the frame's draws [first, last) clipped to the rectangle of the current target.
    void DrawClipped(const SDL_Rect& rect, size_t first, size_t last);

    void FireCallback(int type);
    void FireResetListeners(bool after);
    void ResetDevice();

    std::unique_ptr<CGraphics> _graphics;
    std::unique_ptr<CDirectInputState> _input;
    SDL_Renderer* _device = nullptr;
    std::vector<int> _quad_indices;      // textured draws
    std::vector<int> _plain_indices;     // untextured draws
    unsigned _quad_capacity = 0;
    bool _rebind = false;
    bool _frame_begun = false;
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
    struct Geometry;
    std::unique_ptr<Geometry> _geometry;     // scratch vertices of DrawQuads
    std::unique_ptr<CScaledCopies> _scaled;  // pictures the software renderer would scale at every draw
    std::unique_ptr<CStillLayers> _stills;   // the draws under places drawn again frame after frame
    std::unique_ptr<FrameRecord> _frame, _last_frame;
    bool _have_last_frame = false;           // _last_frame is what the screen shows
    bool _holding = false;                   // the frame's draws are held back, nothing sent
    std::vector<SDL_Rect> _damage;           // where the held frame differs from the shown one
    std::vector<size_t> _damage_lowest;      // the first draw that changed in each damaged rectangle
    bool _force_present = true;
    uint32_t _present_count = 0;
};
