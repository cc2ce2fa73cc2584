#include "engine/render/engine_texture_internal.h"

#include "engine/core/engine_core_internal.h"
#include "engine/compositor/compositor.h"
#include "engine/base/engine_filesys.h"
#include "engine/base/engine_failure.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_memory.h"
#include "engine/base/engine_jobs.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Largest image accepted from a file, in pixels (256 MB of ARGB).
constexpr uint64_t kMaxTexturePixels = uint64_t(4096) * 4096 * 4;
// Result code logged when a file cannot be decoded.
constexpr unsigned kDecodeFailed = 0x80004005u;

std::string Extension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

// ---- image sizes from the headers ----

uint32_t ReadBe16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t ReadBe32(const uint8_t* p) { return (ReadBe16(p) << 16) | ReadBe16(p + 2); }
uint32_t ReadLe16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// The size a JPEG's frame header gives; false when none is found.
bool JpegSize(const std::vector<uint8_t>& f, uint32_t& width, uint32_t& height)
{
    size_t i = 2;
    while (i + 4 <= f.size()) {
        if (f[i] != 0xFF) return false;
        const uint8_t marker = f[i + 1];
        if (marker == 0xFF) {   // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {   // markers without a length
            i += 2;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > f.size()) return false;
            height = ReadBe16(&f[i + 5]);
            width = ReadBe16(&f[i + 7]);
            return true;
        }
        i += 2 + ReadBe16(&f[i + 2]);
    }
    return false;
}

// The size the header of a PNG, JPEG, BMP, GIF or (by the name's extension) TGA file claims,
// without decoding anything; false for other files.
bool ImageHeaderSize(const std::vector<uint8_t>& f, const std::string& ext, uint32_t& width, uint32_t& height)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (f.size() >= 24 && std::memcmp(f.data(), kPng, 8) == 0 && std::memcmp(&f[12], "IHDR", 4) == 0) {
        width = ReadBe32(&f[16]);
        height = ReadBe32(&f[20]);
        return true;
    }
    if (f.size() >= 4 && f[0] == 0xFF && f[1] == 0xD8) return JpegSize(f, width, height);
    if (f.size() >= 26 && f[0] == 'B' && f[1] == 'M') {
        if (ReadU32(&f[14]) == 12) {   // the old core header: 16-bit sizes
            width = ReadLe16(&f[18]);
            height = ReadLe16(&f[20]);
        } else {
            width = ReadU32(&f[18]);
            const int32_t h = int32_t(ReadU32(&f[22]));   // negative: top-down rows
            height = h < 0 ? uint32_t(0) - uint32_t(h) : uint32_t(h);
        }
        return true;
    }
    if (f.size() >= 10 && std::memcmp(f.data(), "GIF8", 4) == 0) {
        width = ReadLe16(&f[6]);
        height = ReadLe16(&f[8]);
        return true;
    }
    if (ext == "TGA" && f.size() >= 18) {
        width = ReadLe16(&f[12]);
        height = ReadLe16(&f[14]);
        return true;
    }
    return false;
}

// ---- CTexture ----

CTexture::CTexture(const std::string& name, bool grayed) : _name(name), _grayed(grayed) {}

CTexture::~CTexture()
{
    ReleaseDeviceTexture();
}

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// A picture file (not DDS) decoded by the image library into ARGB pixels, opaque black made fully
// transparent. It may run on any thread, so it logs nothing: a failure gives its log lines.
bool DecodeImage(const std::vector<uint8_t>& file, const std::string& name, std::vector<uint32_t>& pixels,
                 int& width, int& height, std::vector<std::string>& errors)
{
    // TGA has no signature: the name's extension tells it.
    const std::string ext = Extension(name);
    // A damaged header must not make the decoder ask for gigabytes: the claimed size is checked first.
    uint32_t claimed_w = 0, claimed_h = 0;
    if (ImageHeaderSize(file, ext, claimed_w, claimed_h) &&
        (claimed_w > uint32_t(kMaxTextureSide) || claimed_h > uint32_t(kMaxTextureSide) ||
         uint64_t(claimed_w) * claimed_h > kMaxTexturePixels)) {
        errors.push_back(Printf("Error: texture %s claims %u x %u pixels, beyond the limit of %d per side and %llu "
                                "in all; not decoded.",
                                name.c_str(), claimed_w, claimed_h, kMaxTextureSide,
                                static_cast<unsigned long long>(kMaxTexturePixels)));
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_Surface* surface = nullptr;
    if (rw) surface = IMG_LoadTyped_RW(rw, 1, ext.empty() ? nullptr : ext.c_str());
    SDL_Surface* argb = nullptr;
    if (surface) {
        argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
    }
    if (!argb || argb->w <= 0 || argb->h <= 0 || argb->w > kMaxTextureSide || argb->h > kMaxTextureSide) {
        if (argb) SDL_FreeSurface(argb);
        errors.push_back(Printf("Error: failed to create texture %s (error code: 0x%X)", name.c_str(), kDecodeFailed));
        errors.push_back(Printf("Error: %s", IMG_GetError()));
        return false;
    }
    pixels.resize(size_t(argb->w) * size_t(argb->h));
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(argb->pixels) + size_t(y) * argb->pitch;
        std::memcpy(pixels.data() + size_t(y) * argb->w, row, size_t(argb->w) * 4);
    }
    SDL_UnlockSurface(argb);
    width = argb->w;
    height = argb->h;
    SDL_FreeSurface(argb);
    // The colour key: opaque black becomes fully transparent.
    for (uint32_t& p : pixels)
        if (p == 0xFF000000u) p = 0;
    return true;
}

bool IsDdsFile(const std::vector<uint8_t>& file)
{
    return file.size() >= 4 && ReadU32(file.data()) == 0x20534444u;
}

std::function<void(const std::string&)> g_decode_watcher;

} // namespace

void SetPictureDecodeWatcher(std::function<void(const std::string& file)> watcher)
{
    g_decode_watcher = std::move(watcher);
}

bool CTexture::Decode(const std::vector<uint8_t>& file, const std::string& name)
{
    DdsImage dds;
    if (ReadDdsImage(file, dds)) {
        _pixels = std::move(dds.pixels);
        _width = float(dds.width);
        _height = float(dds.height);
        _format = dds.format;
        return true;
    }
    std::vector<std::string> errors;
    int width = 0, height = 0;
    if (!DecodeImage(file, name, _pixels, width, height, errors)) {
        for (const std::string& line : errors) GetLog().Error("%s", line.c_str());
        ReportFailure(EFailure::DamagedGameFile, name);
        return false;
    }
    _width = float(width);
    _height = float(height);
    _format = fmtA8R8G8B8;
    return true;
}

namespace {

// Every pixel gray: blue, green and red all become (blue + green) / 2; alpha kept.
void GrayPixels(std::vector<uint32_t>& pixels)
{
    for (uint32_t& p : pixels) {
        const uint32_t b = p & 0xFF;
        const uint32_t g = (p >> 8) & 0xFF;
        const uint32_t v = (b + g) / 2;
        p = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
}

} // namespace

bool CTexture::Load(int /*levels*/)
{
    if (_name.empty() || _grayed) return false;
    ReleaseDeviceTexture();
    _pixels.clear();
    _file.clear();
    _width = _height = 0.0f;
    _format = fmtNone;
    _upload_failed = false;

    ByteVector file;
    if (!CFileSystem::Instance().ReadFile(_name, file)) {
        GetLog().Error("Error: failed to open texture file '%s'!", _name.c_str());
        ReportFailure(EFailure::MissingGameFile, _name);
        return false;
    }
    // A picture whose header tells its size is decoded when it is first drawn: a scene's pictures
    // take memory from the time the scene shows them.
    uint32_t width = 0, height = 0;
    const bool dds = IsDdsFile(file);
    if (!dds && ImageHeaderSize(file, Extension(_name), width, height) && width > 0 && height > 0 &&
        width <= uint32_t(kMaxTextureSide) && height <= uint32_t(kMaxTextureSide) &&
        uint64_t(width) * height <= kMaxTexturePixels) {
        _width = float(width);
        _height = float(height);
        _format = fmtA8R8G8B8;
        _file = _name;
        return true;
    }
    if (!Decode(file, _name)) {
        _pixels.clear();
        _width = _height = 0.0f;
        _format = fmtNone;
        return false;
    }
    _file = _name;
    return true;
}

bool CTexture::RestorePixels()
{
    if (!_pixels.empty()) return true;
    const std::unique_ptr<RestoreJob> job = StartRestore();
    if (!job) return false;
    job->Decode();
    return FinishRestore(*job);
}

std::unique_ptr<CTexture::RestoreJob> CTexture::StartRestore() const
{
    if (!_pixels.empty() || _file.empty() || !IsLoaded()) return nullptr;
    auto job = std::make_unique<RestoreJob>();
    job->file = _file;
    job->read = CFileSystem::Instance().ReadFile(_file, job->bytes);
    job->dds = IsDdsFile(job->bytes);
    return job;
}

void CTexture::RestoreJob::Decode()
{
    if (!read || dds || decoded || !errors.empty() || out_of_memory) return;
    try {
        if (g_decode_watcher) g_decode_watcher(file);
        decoded = DecodeImage(bytes, file, pixels, width, height, errors);
    } catch (const std::bad_alloc&) {
        // Nothing more is asked of the memory here: the rows are written once it is given back.
        out_of_memory = true;
    }
    if (out_of_memory) std::vector<uint32_t>().swap(pixels);
    std::vector<uint8_t>().swap(bytes);
}

bool CTexture::FinishRestore(RestoreJob& job)
{
    if (!_pixels.empty()) return true;
    if (_file.empty() || !IsLoaded()) return false;
    const float width = _width, height = _height;
    const EFormat format = _format;
    bool ok = job.read;
    if (!ok) {
        GetLog().Error("Error: failed to open texture file '%s'!", _file.c_str());
        ReportFailure(EFailure::MissingGameFile, _file);
    } else if (job.dds) {
        ok = Decode(job.bytes, _file);
    } else {
        for (const std::string& line : job.errors) GetLog().Error("%s", line.c_str());
        ok = job.decoded;
        // A decode that ended without a word of its own ran out of memory or threw (its executor
        // logged what).
        if (!ok && job.errors.empty())
            GetLog().Error("Error: failed to create texture %s (error code: 0x%X)", _file.c_str(), kDecodeFailed);
        if (job.out_of_memory) GetLog().Error("Error: out of memory");
        // Short of memory the file is not to blame: nobody is told to reinstall the game.
        else if (!ok) ReportFailure(EFailure::DamagedGameFile, _file);
        if (ok) {
            _pixels = std::move(job.pixels);
            _width = float(job.width);
            _height = float(job.height);
        }
    }
    if (ok && (_width != width || _height != height)) {
        GetLog().Error("Error: texture file '%s' changed its size while the game ran; it is not read again.",
                       _file.c_str());
        ReportFailure(EFailure::DamagedGameFile, _file);
        ok = false;
    }
    // The picture keeps the size it was laid out with, whatever happened to the file.
    _width = width;
    _height = height;
    _format = format;
    if (!ok) {
        std::vector<uint32_t>().swap(_pixels);
        return false;
    }
    if (_grayed) GrayPixels(_pixels);
    return true;
}

void CTexture::DropPixelsIfReadable()
{
    if (!_file.empty()) std::vector<uint32_t>().swap(_pixels);
}

bool CTexture::Create(int width, int height, const uint32_t* argb)
{
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) return false;
    ReleaseDeviceTexture();
    _upload_failed = false;
    _file.clear();
    const size_t n = size_t(width) * size_t(height);
    if (argb) _pixels.assign(argb, argb + n);
    else _pixels.assign(n, 0);
    _width = float(width);
    _height = float(height);
    _format = fmtA8R8G8B8;
    return true;
}

bool CTexture::CopyFrom(const CTexture& source)
{
    if (!source.IsLoaded()) return false;
    std::vector<uint32_t> pixels;
    if (!source._pixels.empty()) {
        pixels = source._pixels;
    } else {
        // The source gave its pixels to the renderer: read them from its file.
        CTexture reread;
        reread._file = source._file;
        reread._width = source._width;
        reread._height = source._height;
        reread._grayed = source._grayed;
        if (!reread.RestorePixels()) return false;
        pixels = std::move(reread._pixels);
    }
    ReleaseDeviceTexture();
    _upload_failed = false;
    _file = source._file;
    _pixels = std::move(pixels);
    _width = source._width;
    _height = source._height;
    _format = source._format;
    return true;
}

bool CTexture::GrayOf(const CTexture& source)
{
    if (!source.IsLoaded()) return false;
    if (source._file.empty()) return CopyFrom(source) && MakeGray();
    // Read from the same file, and grayed, when first drawn.
    ReleaseDeviceTexture();
    std::vector<uint32_t>().swap(_pixels);
    _upload_failed = false;
    _file = source._file;
    _width = source._width;
    _height = source._height;
    _format = source._format;
    _grayed = true;
    return true;
}

bool CTexture::MakeGray()
{
    if (!IsLoaded()) return false;
    if (_grayed) return true;
    if (!RestorePixels()) return false;
    GrayPixels(_pixels);
    ReleaseDeviceTexture();
    _grayed = true;
    return true;
}

SDL_Texture* GetD3DTexture(CTexture& texture)
{
    return CTexture::DeviceCopy::Get(texture, EngineDevice());
}

namespace {

// A static ARGB texture of the pixels on the renderer (see UploadPicture); null (logged) on failure.
SDL_Texture* Upload(SDL_Renderer* renderer, const std::string& name, int w, int h, const uint32_t* pixels,
                    DeviceTextureTraits* traits)
{
    SDL_Texture* tex = UploadPicture(renderer, name, w, h, pixels, *traits);
    // Equal draws may show another picture from now on.
    if (tex)
        if (IEnginePlatform* platform = EnginePlatform()) platform->InvalidateFrame();
    return tex;
}

// Destroys a texture of the engine's renderer (one of an earlier renderer went with it). The
// engine hears of it first: the draws of the frame it holds back may still name the texture.
void DestroyOnEngine(SDL_Texture*& texture, SDL_Renderer* renderer)
{
    if (texture && g_EngineCore && EngineDevice() == renderer) {
        if (IEnginePlatform* platform = EnginePlatform()) platform->InvalidateFrame();
        SDL_DestroyTexture(texture);
    }
    texture = nullptr;
}

// On how many frames in a row one tint must be asked for before it is multiplied into a copy.
constexpr int kFixedTintFrames = 3;
// After this many copies of one texture its tint counts as changing: it is left to the renderer
// from then on, so that a fading or pulsing tint never makes and drops a copy frame after frame.
constexpr int kMaxTintCopies = 2;

} // namespace

SDL_Texture* CTexture::DeviceCopy::Get(CTexture& t, SDL_Renderer* renderer, RestoreJob* restored)
{
    if (!t.IsLoaded() || !renderer) return nullptr;
    t._drawn_frame = g_EngineCore ? g_EngineCore->GetFrameCount() : 0;
    if (!t._device) t._device = std::make_unique<DeviceCopy>();
    DeviceCopy& copy = *t._device;
    if (copy.texture && copy.renderer == renderer) return copy.texture;
    if (copy.texture && copy.renderer != renderer) {
        // The old renderer may be gone: its textures went with it.
        copy.texture = nullptr;
        copy.tinted = nullptr;
        copy.renderer = nullptr;
    }
    if (t._upload_failed) return nullptr;
    if (!(restored ? t.FinishRestore(*restored) : t.RestorePixels())) {
        t._upload_failed = true;
        return nullptr;
    }
    // An upload to the engine's renderer must be dropped when that renderer resets or goes.
    if (g_EngineCore && renderer == EngineDevice()) CTextureCacher::Instance().AttachToEngine();
    copy.traits = DeviceTextureTraits();
    copy.traits.opaque = std::all_of(t._pixels.begin(), t._pixels.end(), [](uint32_t p) { return p >= 0xFF000000u; });
    SDL_Texture* tex = Upload(renderer, t._name, int(t._width), int(t._height), t._pixels.data(), &copy.traits);
    if (!tex) {
        t._upload_failed = true;
        return nullptr;
    }
    copy.texture = tex;
    copy.renderer = renderer;
    copy.tint_draws = 0;
    copy.tint_copies = 0;
    t.DropPixelsIfReadable();
    return copy.texture;
}

SDL_Texture* CTexture::DeviceCopy::GetTinted(CTexture& t, SDL_Renderer* renderer, uint32_t rgb)
{
    SDL_Texture* plain = Get(t, renderer);
    if (!plain) return nullptr;
    DeviceCopy& copy = *t._device;
    rgb &= 0xFFFFFFu;
    if (copy.tinted && copy.tinted_traits.tint == rgb) return copy.tinted;
    if (rgb == 0xFFFFFFu || copy.tint_copies >= kMaxTintCopies) return plain;
    // Draws of one frame count once: a texture drawn in many pieces asks as often as one sprite.
    const uint32_t frame = g_EngineCore ? g_EngineCore->GetFrameCount() : 0;
    if (rgb != copy.tint_seen) {
        copy.tint_seen = rgb;
        copy.tint_draws = 0;
        copy.tint_frame = frame;
    } else if (frame != copy.tint_frame) {
        copy.tint_frame = frame;
        ++copy.tint_draws;
    }
    if (copy.tint_draws < kFixedTintFrames) return plain;
    if (!t.HoldsPixels()) {
        // Decoding a big picture takes longer than a frame: it is done beside the frames, and the
        // renderer tints the plain texture until the pixels are there.
        if (!copy.tint_decoding) {
            std::shared_ptr<RestoreJob> job = t.StartRestore();
            if (!job) return plain;
            copy.tint_source = job;
            copy.tint_decoding = std::make_unique<CJobBatch>(CJobExecutor::Shared(), JobLane::BesideFrames);
            copy.tint_decoding->Add([job] { job->Decode(); });
            return plain;
        }
        if (!copy.tint_decoding->Finished(0)) return plain;
        copy.tint_decoding.reset();
        const std::shared_ptr<RestoreJob> job = std::move(copy.tint_source);
        if (!t.FinishRestore(*job)) {
            // Logged once: the renderer tints the plain texture from now on.
            copy.tint_copies = kMaxTintCopies;
            return plain;
        }
    }
    ++copy.tint_copies;

    // Each channel multiplied as the renderer's colour modulation does it, in place: pixels read
    // from a file are read again for a later copy (at most kMaxTintCopies of them per upload).
    std::vector<uint32_t> pixels;
    if (t._file.empty()) pixels = t._pixels;
    else pixels.swap(t._pixels);
    const uint32_t tr = rgb >> 16, tg = (rgb >> 8) & 0xFF, tb = rgb & 0xFF;
    for (uint32_t& p : pixels) {
        const uint32_t r = ((p >> 16) & 0xFF) * tr / 255, g = ((p >> 8) & 0xFF) * tg / 255, b = (p & 0xFF) * tb / 255;
        p = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
    DestroyOnEngine(copy.tinted, copy.renderer);
    copy.tinted_traits = copy.traits;
    copy.tinted_traits.tinted = true;
    copy.tinted_traits.tint = rgb;
    copy.tinted = Upload(renderer, t._name, int(t._width), int(t._height), pixels.data(), &copy.tinted_traits);
    return copy.tinted ? copy.tinted : plain;
}

bool CTexture::HasDeviceTexture() const
{
    return _device && _device->texture != nullptr;
}

void CTexture::ReleaseDeviceTexture()
{
    if (!_device) return;
    // A texture belongs to its renderer and goes with it; it is destroyed here only while that
    // renderer is still the engine's one.
    DestroyOnEngine(_device->tinted, _device->renderer);
    DestroyOnEngine(_device->texture, _device->renderer);
    _device->renderer = nullptr;
    _device->tint_draws = 0;
    _device->tint_copies = 0;
}

bool CTexture::ReleaseToFile(size_t& bytes)
{
    if (_file.empty() || !IsLoaded()) return false;
    const size_t pixels = size_t(_width) * size_t(_height);
    size_t freed = 0;
    if (_device && _device->texture) freed += pixels * 4;
    if (_device && _device->tinted) freed += pixels * 4;
    if (!_pixels.empty()) freed += _pixels.size() * 4;
    if (freed == 0) return false;
    ReleaseDeviceTexture();
    DropPixelsIfReadable();
    bytes += freed;
    return true;
}

// ---- CTextureCacher ----

CTextureCacher::CTextureCacher()
{
    GetLog();
    CFileSystem::Instance();
    // The textures release their uploads through the engine core: it must outlive the cache.
    CEngineCore::Instance();
}

CTextureCacher::~CTextureCacher()
{
    DropAhead();
    DetachFromEngines();
    _textures.clear();
}

void CTextureCacher::AttachToEngine()
{
    if (!g_EngineCore) return;
    std::erase_if(_links, [](const std::weak_ptr<EngineLink>& l) { return l.expired(); });
    for (const auto& l : _links) {
        const auto link = l.lock();
        if (link && link->core == g_EngineCore) return;
    }
    auto link = std::make_shared<EngineLink>();
    link->core = g_EngineCore;
    link->id = g_EngineCore->AddDeviceResetListener([this, link](bool) { ReleaseDeviceTextures(); });
    _links.push_back(link);
}

void CTextureCacher::DetachFromEngines()
{
    for (const auto& l : _links)
        if (const auto link = l.lock()) link->core->RemoveDeviceResetListener(link->id);
    _links.clear();
}

CTexturePtr CTextureCacher::GetTexture(const std::string& name)
{
    std::string key = name;
    NormalizePath(key);
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        it->second->AddUse();
        if (_collecting) _collecting->push_back(it->second);
        return it->second;
    }
    auto texture = std::make_shared<CTexture>(key);
    texture->Load(1);
    texture->AddUse();
    _textures.emplace(key, texture);
    if (_collecting) _collecting->push_back(texture);
    return texture;
}

CTexturePtr CTextureCacher::GetGrayTexture(const CTexturePtr& source)
{
    if (!source) return CTexturePtr();
    if (source->IsGrayed()) {
        source->AddUse();
        return source;
    }
    const std::string key = source->GetName() + "(gray)";
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        it->second->AddUse();
        if (_collecting) _collecting->push_back(it->second);
        return it->second;
    }
    auto gray = std::make_shared<CTexture>(key);
    if (!gray->GrayOf(*source)) {
        GetLog().Error("Creating clone texture %s failed.", source->GetName().c_str());
        return CTexturePtr();
    }
    gray->AddUse();
    _textures.emplace(key, gray);
    if (_collecting) _collecting->push_back(gray);
    return gray;
}

void CTextureCacher::Release(const CTexturePtr& texture)
{
    if (!texture) return;
    auto it = _textures.find(texture->GetName());
    if (it != _textures.end() && it->second == texture) texture->ReleaseUse();
}

void CTextureCacher::ReleaseDeviceTextures()
{
    for (auto& [name, texture] : _textures) texture->ReleaseDeviceTexture();
}

size_t CTextureCacher::ReleaseUnused()
{
    return std::erase_if(_textures, [](const auto& entry) { return entry.second.use_count() == 1; });
}

size_t CTextureCacher::EnterScene(const std::string& scene, uint32_t frame, bool keep_left, size_t min_pixels)
{
    const bool counting_on = frame >= _scene_start;   // a renderer made again counts from 0
    FrameSpan left;
    if (!_scene.empty() && counting_on) {
        left = FrameSpan {_scene_start, frame};
        _visits[_scene] = left;
    }
    if (!counting_on) _visits.clear();
    const auto visit = _visits.find(scene);
    const FrameSpan last_visit = visit == _visits.end() ? FrameSpan() : visit->second;
    const bool first = _scene.empty();
    _scene = scene;
    _scene_start = frame;
    _kept = keep_left ? left : FrameSpan();
    if (first || !counting_on) return 0;
    const size_t bytes = ReleaseDrawnOutside(_kept, last_visit, min_pixels);
    if (bytes == 0) return 0;
    ReturnFreedMemory();
    GetLog().Message("Pictures shown neither by %s nor by %s: %zu KB released.",
                     keep_left ? "the scene left" : "the scene's last visit", scene.c_str(), bytes / 1024);
    return bytes;
}

bool CTextureCacher::Sweepable(const std::string& name, const CTexture& texture, size_t min_pixels) const
{
    return size_t(texture.GetWidth()) * size_t(texture.GetHeight()) >= min_pixels && !_resident.count(name) &&
           !HeldAhead(&texture);
}

template <class Pick>
size_t CTextureCacher::ReleaseWhere(size_t min_pixels, Pick release)
{
    size_t bytes = 0;
    for (auto& [name, texture] : _textures)
        if (Sweepable(name, *texture, min_pixels) && release(texture->GetDrawnFrame()))
            texture->ReleaseToFile(bytes);
    if (bytes > 0) ReturnFreedMemory();
    return bytes;
}

size_t CTextureCacher::SettleScene(uint32_t frame, size_t min_pixels)
{
    if (frame < _scene_start) return 0;
    const size_t bytes = ReleaseWhere(min_pixels, [this](uint32_t drawn) { return drawn < _scene_start && !_kept.Holds(drawn); });
    if (bytes > 0) GetLog().Message("Pictures of %s's last visit not shown again: %zu KB released.", _scene.c_str(), bytes / 1024);
    return bytes;
}

size_t CTextureCacher::ReleaseIdle(uint32_t frame, uint32_t idle_frames, size_t min_pixels)
{
    if (frame < _scene_start) return 0;
    return ReleaseWhere(min_pixels, [&](uint32_t drawn) { return drawn >= _scene_start && drawn + idle_frames < frame; });
}

size_t CTextureCacher::ReleaseDrawnOutside(const FrameSpan& a, const FrameSpan& b, size_t min_pixels)
{
    size_t bytes = 0;
    for (auto& [name, texture] : _textures) {
        const uint32_t drawn = texture->GetDrawnFrame();
        if (!a.Holds(drawn) && !b.Holds(drawn) && Sweepable(name, *texture, min_pixels))
            texture->ReleaseToFile(bytes);
    }
    return bytes;
}

void CTextureCacher::Clear()
{
    DropAhead();
    // Textures still held elsewhere must not keep an upload past the renderer it was made on.
    ReleaseDeviceTextures();
    _textures.clear();
}
