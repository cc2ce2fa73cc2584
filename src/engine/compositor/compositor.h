// The compositor: the frame as a record of draws, and what it takes to show that frame cheaply.
//
// Every draw of a frame is recorded (compositor_frame_record.h). While the window shows the last
// frame, the draws are held back until the frame ends and the two records are compared: a frame
// equal to the shown one is neither drawn nor presented, one that differs in a few places is drawn
// again only inside those rectangles (the damage), and only they are presented. What an opaque
// draw hides wholly does not count as a change, and a picture copied at its own size changes and
// is drawn again only where its texels are not wholly clear (compositor_covers.h); the draws that
// stand still under a place drawn again frame after frame are kept composed
// (compositor_still_layers.h); pictures drawn at another size than their own are scaled once
// (compositor_scaled_copies.h); the changed rectangles are scaled into the window by
// compositor_present.h.
//
// The rule all of this rests on: a draw is known by its texture's identity (its address), its
// vertices and its blend. A texture's pixels never change after they were uploaded. A picture
// that changes is a new texture (made with UploadPicture, which tells the compositor), and a
// dropped texture is dropped through InvalidateFrame, because its address may name another picture
// later. UploadPicture refuses, loudly, a texture that already holds pixels: a texture updated in
// place would leave the old picture on the screen wherever the draws that show it did not move.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DeviceTextureTraits;
struct FrameCall;
struct FrameRecord;
class CScaledCopies;
class CStillLayers;

// What the compositor asks of the window side: the few draws that only it can make, and showing
// the frame.
class ICompositorOutput {
public:
    virtual ~ICompositorOutput() = default;
    // Fills the screen (within the clip rectangle) with the colour.
    virtual bool Clear(uint32_t argb) = 0;
    // Adds the gamma grey over the screen (within the clip rectangle).
    virtual void DrawGammaOverlay() = 0;
    // Draws change only the pixels inside the rectangle of the screen until EndDamage.
    virtual void BeginDamage(const SDL_Rect& rect) = 0;
    virtual void EndDamage() = 0;
    // Whether frames are drawn into a canvas that keeps its pixels from frame to frame.
    virtual bool HasCanvas() const = 0;
    // Whether the renderer draws in software.
    virtual bool IsSoftware() const = 0;
    // Shows the frame; `changed`: it differs from the shown one only inside these rectangles.
    virtual bool Present(const std::vector<SDL_Rect>* changed) = 0;
};

// A static ARGB texture of the w x h pixels on the renderer, filtered linearly, with what `traits`
// (its user data) learns of its pixels; null (logged with `name`) on failure. The caller tells the
// compositor (Invalidate) that equal draws may show another picture from now on.
SDL_Texture* UploadPicture(SDL_Renderer* renderer, const std::string& name, int w, int h, const uint32_t* pixels,
                           DeviceTextureTraits& traits);
// Puts the pixels into a texture made for them; false (logged) when the renderer refuses them. A
// texture that holds pixels already (it carries its traits) is never updated in place: that is
// logged as an error and thrown. No other code puts pixels into a texture it did not draw.
bool FillPicture(SDL_Texture* texture, const std::string& name, int w, const uint32_t* pixels);

class CCompositor {
public:
    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 600;

    explicit CCompositor(ICompositorOutput& output);
    ~CCompositor();
    CCompositor(const CCompositor&) = delete;
    CCompositor& operator=(const CCompositor&) = delete;

    // The renderer draws go to (null while there is none).
    void SetDevice(SDL_Renderer* device) { _device = device; }

    // A frame begins: its draws are recorded, and held back while the window shows the last one.
    void BeginFrame();
    bool InFrame() const { return _frame_begun; }
    // Ends the frame: draws what differs from the shown frame (all of it when needed) and presents
    // it. False when the frame was not presented (nothing changed, or the present failed).
    bool EndFrame();

    // Draws of the frame (outside a frame they go straight to the renderer).
    bool Clear(uint32_t argb);
    bool Gamma(int add);
    // Quads of `texture` (null: untextured) whose corners are top-left, top-right, bottom-left,
    // bottom-right, in screen pixels with SDL's pixel centres, coloured as the caller asks. What
    // the compositor knows of the texture changes them into what the renderer draws fastest.
    bool Quads(SDL_Texture* texture, std::vector<SDL_Vertex>& quads, bool additive);
    // Working space for the caller's vertices.
    std::vector<SDL_Vertex>& Scratch() { return _scratch; }

    // The shared index arrays hold at least this many quads (they grow exactly to the largest draw).
    void ReserveQuads(unsigned quads);
    void ReleaseQuads();
    unsigned GetQuadCapacity() const { return _quad_capacity; }

    // Sends the held draws to the renderer: the frame is then drawn whole.
    void Flush();
    // Draws the frame so far (the shown one outside a frame) again into the current target, with
    // the gamma grey or without it; false when textures it names were dropped since it was shown.
    bool DrawAgain(bool gamma);
    bool CanDrawAgain() const { return _frame_begun ? _frame_drawable : _last_frame_drawable; }

    // The next frame is presented whole (the window lost its pixels, the mode changed).
    void ForcePresent() { _force_present = true; }
    // Textures were made or are about to be dropped: a picture's address may name another picture
    // from now on. The held draws of the frame are sent at once (the frame is drawn whole), and
    // the shown frame cannot be drawn again.
    void Invalidate();
    // The renderer is reset or goes: nothing shown is known, and what was made on it is dropped.
    void Release();

    uint32_t GetPresentCount() const { return _present_count; }
    // Of those, how many were drawn again only where they changed.
    uint32_t GetPartialPresentCount() const { return _partial_count; }
    size_t GetScaledCopyCount() const;
    size_t GetStillTileCount() const;

private:
    bool Submit(FrameCall call, const SDL_Vertex* vertices, size_t count);
    bool Execute(const FrameRecord& frame, const FrameCall& call);
    bool DrawVertices(const FrameCall& call, const SDL_Vertex* vertices, size_t count);
    // One SDL draw of quads of one texture.
    bool DrawRun(const FrameCall& call, SDL_Texture* texture, const SDL_Vertex* vertices, size_t count);
    // Draws the held frame again inside the damaged rectangles only; `lowest` gives for each the
    // first draw that changed in it (the still layers below are copied where they are kept).
    // The rectangles grow where Widen asks.
    void Redraw(std::vector<SDL_Rect>& damage, const std::vector<size_t>& lowest);
    // Grows the rectangle until none of the frame's draws [0, last) is cut by its edge where the
    // cut part would not show what the whole draw shows there.
    void Widen(SDL_Rect& rect, size_t last);
    // Whether cutting this quad (four corners) of the draw changes the pixels inside the cut.
    bool CutChangesInside(const FrameCall& call, const SDL_Vertex* quad);
    // Draws the frame's draws [first, last) clipped to the rectangle of the current target.
    void DrawClipped(const SDL_Rect& rect, size_t first, size_t last);

    ICompositorOutput& _output;
    SDL_Renderer* _device = nullptr;
    std::vector<int> _quad_indices;      // textured draws
    std::vector<int> _plain_indices;     // untextured draws
    unsigned _quad_capacity = 0;
    std::vector<SDL_Vertex> _scratch;    // the caller's vertices
    std::vector<SDL_Vertex> _culled;     // of a batch drawn again in part
    std::vector<SDL_Vertex> _run;        // of a batch drawn partly from scaled copies
    std::vector<SDL_Rect> _covers;       // of a batch, before they are noted
    std::vector<SDL_Rect> _parts;        // of a quad drawn again where it shows anything
    std::unique_ptr<CScaledCopies> _scaled;  // pictures the software renderer would scale at every draw
    std::unique_ptr<CStillLayers> _stills;   // the draws under places drawn again frame after frame
    std::unique_ptr<FrameRecord> _frame, _last_frame;
    bool _frame_begun = false;
    bool _have_last_frame = false;           // _last_frame is what the screen shows
    bool _frame_drawable = false;            // no texture _frame names was dropped since
    bool _last_frame_drawable = false;       // the same of _last_frame
    bool _holding = false;                   // the frame's draws are held back, nothing sent
    std::vector<SDL_Rect> _damage;           // where the held frame differs from the shown one
    std::vector<size_t> _damage_lowest;      // the first draw that changed in each damaged rectangle
    size_t _damage_places = 0;               // the first draws that kept their places
    bool _force_present = true;
    uint32_t _present_count = 0;
    uint32_t _partial_count = 0;
};
