// Textures shared by name. Loading a picture file reads the size its header gives; its pixels
// (32-bit ARGB, rows top to bottom) are decoded when they are first needed (a file whose header
// tells no size is decoded at once) and uploaded to the renderer when the texture is first drawn.
// Once uploaded, the pixels of a texture read from a file are dropped: the renderer holds the
// picture, and the file is read again when the pixels are needed once more (a render reset, a
// gray copy, a tinted copy). A gray copy of a picture read from a file reads that file when it is
// first drawn.
// A file that turns out undecodable then is logged and drawn as nothing. Pixels given to Create or
// CopyFrom have no file behind them and stay. Files are read through the file system (package
// first, then the loose file). Plain DDS files (32-bit and 16-bit ARGB, DXT1,
// DXT3, DXT5; top level only) are read by our own reader; everything else (PNG, TGA, JPEG, BMP ...)
// is decoded by the image library, and there opaque black (0xFF000000) becomes fully transparent.
// The uploaded copies are engine-internal (engine_texture_internal.h).
#pragma once

#include "engine/base/engine_helpers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IEngineCore;

class CTexture {
public:
    // Pixel formats a texture may come from (its pixels are always held as 32-bit ARGB).
    enum EFormat { fmtNone = 0, fmtA8R8G8B8, fmtA4R4G4B4, fmtDXT1, fmtDXT3, fmtDXT5 };

    explicit CTexture(const std::string& name = std::string(), bool grayed = false);
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // Reads the file of the texture's name: its size, or (when the header tells none) its pixels.
    // False (logged) for a missing or undecodable file; false without a message for an empty name
    // or a gray copy.
    bool Load(int levels = 1);
    // Makes a texture of the given size from ARGB pixels (w * h values, rows top to bottom).
    bool Create(int width, int height, const uint32_t* argb = nullptr);
    // Takes a copy of the source's pixels and size. False when the source has none.
    bool CopyFrom(const CTexture& source);
    // Becomes the gray copy of the source: of a picture read from a file without reading anything
    // yet (its pixels are read and grayed when first needed), of created pixels by copying them.
    // False when the source has no picture.
    bool GrayOf(const CTexture& source);
    // Turns every pixel gray: blue, green and red all become (blue + green) / 2; alpha kept.
    // False when there is no picture (the pixels are read again from the file when they were dropped); true at once when already grayed.
    bool MakeGray();

    const std::string& GetName() const { return _name; }
    bool IsGrayed() const { return _grayed; }
    // Width and height of the image in pixels (0 while nothing is loaded).
    float GetWidth() const { return _width; }
    float GetHeight() const { return _height; }
    int GetUseCount() const { return _use_count; }
    EFormat GetFormat() const { return _format; }
    // True when the texture has a picture (decoded or created), whether its pixels are held on the
    // CPU or only by the renderer.
    bool IsLoaded() const { return _width > 0.0f; }
    // The pixels held on the CPU: empty once a texture read from a file has been uploaded.
    const std::vector<uint32_t>& GetPixels() const { return _pixels; }
    bool HoldsPixels() const { return !_pixels.empty(); }
    // Reads the pixels back from the file when they were dropped after an upload (a gray copy is
    // grayed again). True when the texture holds its pixels afterwards.
    bool RestorePixels();
    // RestorePixels in three steps, so that many pictures can be decoded at once: StartRestore
    // reads the file (null when nothing is to be read: the pixels are held, or there is no file);
    // the job's Decode may run on any thread and logs nothing; FinishRestore, back here, takes the
    // pixels or logs what failed, as RestorePixels does.
    struct RestoreJob;
    std::unique_ptr<RestoreJob> StartRestore() const;
    bool FinishRestore(RestoreJob& job);

    // Drops the uploaded copy (a render reset); the next upload restores the pixels if needed.
    void ReleaseDeviceTexture();
    bool HasDeviceTexture() const;

    // The copy uploaded to a renderer (engine_texture_internal.h).
    struct DeviceCopy;

    void AddUse() { ++_use_count; }
    void ReleaseUse() { --_use_count; }

    // The engine frame of the texture's last draw (of its last upload asked for).
    uint32_t GetDrawnFrame() const { return _drawn_frame; }
    // Gives up the upload and the pixels of a texture read from a file, as if it had never been
    // drawn: the next draw reads the file again. False (nothing changed) for a texture without a
    // file or with nothing to give up. `bytes` grows by what went.
    bool ReleaseToFile(size_t& bytes);

private:
    bool Decode(const std::vector<uint8_t>& file, const std::string& name);
    // Drops the CPU pixels of a texture that can read them again from its file.
    void DropPixelsIfReadable();

    std::string _name;
    bool _grayed = false;
    float _width = 0.0f;
    float _height = 0.0f;
    int _use_count = 0;
    EFormat _format = fmtNone;
    std::vector<uint32_t> _pixels;
    std::string _file;                       // the file the pixels come from; empty when none
    std::unique_ptr<DeviceCopy> _device;     // null until the first upload
    bool _upload_failed = false;
    uint32_t _drawn_frame = 0;
};

using CTexturePtr = std::shared_ptr<CTexture>;

// Result of the own DDS reader.
struct DdsImage {
    int width = 0;
    int height = 0;
    int levels = 0;                   // the header's mip-map count
    CTexture::EFormat format = CTexture::fmtNone;
    std::vector<uint32_t> pixels;     // top level as ARGB
};
// Reads a DDS file. False when the bytes are not a DDS file (no message) or when the file cannot be
// used (logged: "Error: corrupted dds file!", "Error: unknown dds format!").
bool ReadDdsImage(const std::vector<uint8_t>& file, DdsImage& image);

// The one texture cache: one texture per normalised name while anything holds it.
class CTextureCacher : public siv::singleton<CTextureCacher> {
    friend class siv::singleton<CTextureCacher>;
public:
    // The texture of that name, loaded on first request. A texture that could not be loaded is
    // cached empty (drawn as nothing) and not tried again. Raises its use count.
    CTexturePtr GetTexture(const std::string& name);
    // The gray copy of the source, cached under the source's name + "(gray)". A grayed source is
    // returned itself. Empty for an empty source or one without a picture; nothing is cached then.
    CTexturePtr GetGrayTexture(const CTexturePtr& source);
    // Lowers the use count of a cached texture; nothing for an empty pointer.
    void Release(const CTexturePtr& texture);

    // Drops every uploaded copy; the next draw uploads again.
    void ReleaseDeviceTextures();
    // Forgets the textures that nothing outside the cache holds any more, with their uploads.
    // Gives how many went.
    size_t ReleaseUnused();

    // What a scene no longer shows goes when the next one is entered: the larger pictures drawn
    // neither in the entered scene's last visit nor, when `keep_left`, in the scene just left give
    // up their uploads and pixels (ReleaseDrawnOutside), and the freed memory goes back to the
    // system. A scene that is a stop on the way back to the one left (the city between levels)
    // keeps that scene's pictures, so the next level finds them still there. A picture released
    // this way is read from its file again when it is drawn again. `frame` is the engine's frame
    // count now. Gives the bytes that went.
    size_t EnterScene(const std::string& scene, uint32_t frame, bool keep_left = true,
                      size_t min_pixels = kSweepMinPixels);
    // 256 x 256: smaller pictures cost little to keep, and would cost a decode on a later draw.
    static constexpr size_t kSweepMinPixels = 256 * 256;
    // Once the entered scene has drawn its screen: the larger pictures of its last visit that it
    // has not drawn since it was entered (an earlier level's background) go, the kept pictures of
    // the scene left stay. Gives the bytes that went.
    size_t SettleScene(uint32_t frame, size_t min_pixels = kSweepMinPixels);
    // Inside a scene: the larger pictures it drew since it was entered but not in the last
    // `idle_frames` frames (a district scrolled out of view) go. Gives the bytes that went.
    size_t ReleaseIdle(uint32_t frame, uint32_t idle_frames, size_t min_pixels = kSweepMinPixels);
    // A span of engine frames, both ends included.
    struct FrameSpan {
        uint32_t first = 1;
        uint32_t last = 0;   // empty by default
        bool Holds(uint32_t frame) const { return frame >= first && frame <= last; }
    };
    // Releases (CTexture::ReleaseToFile) the textures of at least `min_pixels` pixels last drawn
    // in neither span; gives the bytes that went.
    size_t ReleaseDrawnOutside(const FrameSpan& a, const FrameSpan& b, size_t min_pixels);
    // Pictures that every screen draws (the fonts), by their normalised names: the sweeps above
    // leave them uploaded, so that no scene change decodes them again.
    void SetResidentPictures(std::set<std::string> names) { _resident = std::move(names); }
    bool IsResident(const std::string& name) const { return _resident.count(name) > 0; }
    // Listens to the reset of the current engine core's renderer, once per core (done when a
    // texture is uploaded to it).
    void AttachToEngine();
    size_t GetCount() const { return _textures.size(); }
    // Every cached texture by its normalised name (memory figures and tests).
    const std::map<std::string, CTexturePtr>& GetTextures() const { return _textures; }
    // Drops the uploaded copies of every texture and empties the cache (tests).
    void Clear();

    // The pictures a scene or a level asks for while it loads: while a set is given, every texture
    // handed out is added to it (null stops). Prepare reads and uploads those not uploaded yet, so
    // that no frame of the scene decodes a picture file; it gives how many it prepared. The files
    // are read and uploaded here; their pictures are decoded by the job executor, several at once
    // (as many as the CPUs the program may use), largest first, all done before it returns.
    using PictureSet = std::vector<std::weak_ptr<CTexture>>;
    PictureSet* CollectPictures(PictureSet* set)
    {
        PictureSet* was = _collecting;
        _collecting = set;
        return was;
    }
    static size_t Prepare(const PictureSet& set);
    // Notes a texture handed out earlier in the set being collected, if any (a texture that a
    // keeper of renderers gives again without asking the cache).
    void NoteCollected(const CTexturePtr& texture)
    {
        if (_collecting && texture) _collecting->push_back(texture);
    }
    // Starts decoding the set's pictures and returns at once, so that the next scene's pictures
    // decode while the screen before still fades out: between that scene's frames the files are
    // read and handed to the job executor (one CPU fewer than the program may use; on a single CPU
    // one thread below the frames' priority, in the time they leave), those decoded are uploaded, a few
    // milliseconds' worth at a time, and no release takes them back; the next Prepare takes the
    // rest of those in its own set (any set started before is dropped here).
    static void PrepareAhead(const PictureSet& set);

    ~CTextureCacher();

private:
    CTextureCacher();
    void DetachFromEngines();
    class Decoding;
    // The pictures started ahead, no longer uploaded between frames.
    std::shared_ptr<Decoding> TakeAhead();
    // Stops the decoding started ahead, if any, and waits for the pictures being decoded.
    void DropAhead();
    // The texture is one of those started ahead: its upload is not released before its scene.
    bool HeldAhead(const CTexture* texture) const;
    std::shared_ptr<Decoding> _ahead;             // pictures decoding ahead of their Prepare

    // One reset listener registered with a core. The core holds the listener, and the listener
    // holds its link: the link lives exactly as long as the core keeps the listener, so a core
    // that is gone (or another one later made at its address) is never taken for a live one.
    struct EngineLink {
        IEngineCore* core = nullptr;
        int id = 0;
    };
    std::map<std::string, CTexturePtr> _textures;
    PictureSet* _collecting = nullptr;            // where handed-out textures are noted, if anywhere
    std::vector<std::weak_ptr<EngineLink>> _links;
    std::string _scene;                           // the scene entered last, and the frame it was entered at
    uint32_t _scene_start = 0;
    std::set<std::string> _resident;              // names the sweeps leave alone
    std::map<std::string, FrameSpan> _visits;     // each scene's last visit before the current one
    FrameSpan _kept;                              // the visit of the scene left, when its pictures were kept
    // A texture the sweeps may release: of at least `min_pixels` pixels, neither resident nor
    // started ahead.
    bool Sweepable(const std::string& name, const CTexture& texture, size_t min_pixels) const;
    // Releases the textures of at least `min_pixels` pixels whose last draw `release` picks, and
    // hands the memory back when any went.
    template <class Pick> size_t ReleaseWhere(size_t min_pixels, Pick release);
};

// Notes the textures handed out in its lifetime in the set (see CTextureCacher::CollectPictures).
class CPictureCollector {
public:
    explicit CPictureCollector(CTextureCacher::PictureSet& set) : _was(CTextureCacher::Instance().CollectPictures(&set)) {}
    ~CPictureCollector() { CTextureCacher::Instance().CollectPictures(_was); }
    CPictureCollector(const CPictureCollector&) = delete;
    CPictureCollector& operator=(const CPictureCollector&) = delete;

private:
    CTextureCacher::PictureSet* _was;
};
