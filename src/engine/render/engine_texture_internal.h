// Textures on the renderer, for the engine's own code and for tests. Nothing above the engine
// includes this header.
#pragma once

#include "engine/base/engine_jobs.h"
#include "engine/core/engine_core_internal.h"
#include "engine/render/engine_texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

// Largest side accepted from a file: keeps a damaged header from asking for gigabytes.
constexpr int kMaxTextureSide = 16384;

// The little-endian 32-bit value at p.
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A picture file read for decoding away from its texture (see CTexture::StartRestore).
struct CTexture::RestoreJob {
    std::string file;                 // the game path the bytes came from
    bool read = false;                // false: the file could not be read
    bool dds = false;                 // left to FinishRestore: the DDS reader logs as it goes
    std::vector<uint8_t> bytes;       // dropped once decoded
    bool decoded = false;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;     // ARGB, rows top to bottom, the colour key applied
    std::vector<std::string> errors;  // the log lines of a failed decode, for FinishRestore
    bool out_of_memory = false;       // the decode ran out of memory (logged by FinishRestore)
    // Decodes the bytes by the image library. Any thread; logs nothing. Where it throws (run as a
    // job, its executor catches it) it ends neither decoded nor with errors: FinishRestore takes
    // that as a picture that cannot be decoded.
    void Decode();
};

// The pictures of a set decoded at a time: as many as the CPUs the program may use for a set
// prepared now (its caller only waits), one fewer for a set decoded ahead (the fade's frames keep
// one), but one on a single CPU: it is decoded below the main thread's priority there, in the time
// the frames leave. Eight at most.
unsigned PictureDecodeThreads(bool ahead);
// The CPUs taken as usable for decoding pictures (tests); 0: those the process may run on.
void SetUsableCpusForPictures(unsigned cpus);

// Called on the decoding thread as each RestoreJob begins to decode, with the job's file (tests
// watch the threads with it, and what it throws is thrown by the decode); empty: nothing. Set it
// while nothing decodes.
void SetPictureDecodeWatcher(std::function<void(const std::string& file)> watcher);

struct CTexture::DeviceCopy {
    SDL_Texture* texture = nullptr;
    SDL_Renderer* renderer = nullptr;      // the renderer the texture was made on

    // The texture on the renderer, uploaded on first use (and again after a render reset or when
    // the renderer changed). Null without pixels, without a renderer, or when the upload failed
    // (logged once).
    // `restored`, when given, holds the texture's pixels decoded beforehand (CTextureCacher::Prepare).
    static SDL_Texture* Get(CTexture& texture, SDL_Renderer* renderer, RestoreJob* restored = nullptr);

    // The texture drawn with a colour of the given RGB at full alpha. A tint asked for on several
    // frames in a row is multiplied into a copy once, which then draws that colour as white; a tint
    // that keeps changing is left to the renderer (after a few copies, for good: no copy is made
    // and dropped in a steady run of frames). The plain texture while there is no copy: pixels that
    // went with the upload are read again from the file and decoded on a thread of their own
    // meanwhile, the copy made on the first draw after they are there.
    static SDL_Texture* GetTinted(CTexture& texture, SDL_Renderer* renderer, uint32_t rgb);

    DeviceTextureTraits traits;
    SDL_Texture* tinted = nullptr;
    DeviceTextureTraits tinted_traits;
    uint32_t tint_seen = 0xFFFFFF;     // the tint of the last draws, and on how many frames in a row
    int tint_draws = 0;
    uint32_t tint_frame = 0;           // the frame of the last draw that counted
    int tint_copies = 0;               // tinted copies made of this upload
    // The file's pixels being decoded for a tinted copy, and its decoding (beside the frames).
    std::shared_ptr<RestoreJob> tint_source;
    std::unique_ptr<CJobBatch> tint_decoding;
};

// The texture on the engine's renderer (see CTexture::DeviceCopy::Get).
SDL_Texture* GetD3DTexture(CTexture& texture);
// The same on a given renderer.
inline SDL_Texture* GetDeviceTexture(CTexture& texture, SDL_Renderer* renderer)
{
    return CTexture::DeviceCopy::Get(texture, renderer);
}
