// Preparing a scene's pictures before its first frame: the files are read on the calling thread,
// decoded side by side on worker threads, and uploaded on the calling thread as each is decoded.
#include "engine/render/engine_texture_internal.h"

#include "engine/core/engine_core_internal.h"
#include "engine/base/engine_log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace {

// The CPUs this process may run on (its affinity), at least one.
unsigned UsableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return unsigned(std::max(1, CPU_COUNT(&cpus)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// More decoding threads than this gain little on the pictures of one level.
constexpr unsigned kMaxDecodeThreads = 8;

} // namespace

size_t CTextureCacher::Prepare(const PictureSet& set)
{
    if (!g_EngineCore || !EngineDevice()) return 0;
    std::vector<CTexturePtr> pictures;
    std::set<const CTexture*> seen;
    for (const std::weak_ptr<CTexture>& weak : set) {
        CTexturePtr texture = weak.lock();
        if (!texture || !texture->IsLoaded() || texture->HasDeviceTexture() || !seen.insert(texture.get()).second)
            continue;
        pictures.push_back(std::move(texture));
    }
    // The largest first: the longest decode starts at once, and the others fill the threads beside it.
    std::stable_sort(pictures.begin(), pictures.end(), [](const CTexturePtr& a, const CTexturePtr& b) {
        return a->GetWidth() * a->GetHeight() > b->GetWidth() * b->GetHeight();
    });
    // The files are read here (the package is one stream), decoded on the workers, and each picture
    // is uploaded here as soon as it is decoded (the renderer is used from this thread only).
    std::vector<std::unique_ptr<CTexture::RestoreJob>> jobs;
    jobs.reserve(pictures.size());
    for (const CTexturePtr& texture : pictures) jobs.push_back(texture->StartRestore());

    std::mutex mutex;
    std::condition_variable decoded_one;
    size_t next = 0;
    std::vector<size_t> decoded;   // jobs decoded and not yet uploaded
    auto decode = [&] {
        for (;;) {
            size_t i;
            {
                const std::lock_guard lock(mutex);
                if (next == jobs.size()) return;
                i = next++;
            }
            if (jobs[i]) jobs[i]->Decode();
            {
                const std::lock_guard lock(mutex);
                decoded.push_back(i);
            }
            decoded_one.notify_one();
        }
    };
    const size_t to_decode = size_t(std::count_if(jobs.begin(), jobs.end(), [](const auto& job) { return job != nullptr; }));
    const unsigned threads = unsigned(std::min<size_t>({UsableCpus(), kMaxDecodeThreads, to_decode}));
    // The image library sets its decoders up on first use: here, before two threads could race to.
    static const int formats = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    (void)formats;
    size_t prepared = 0;
    std::vector<size_t> ready;
    {
        std::vector<std::jthread> workers;   // joined when the block ends, however it ends
        try {
            for (unsigned k = 0; k < threads; ++k)
                workers.emplace_back([&] {
                    decode();
                    // The library keeps a per-thread error text; a thread it did not start frees it here.
                    SDL_TLSCleanup();
                });
        } catch (const std::system_error& e) {
            GetLog().WarningInLogOnly("A picture decoding thread could not be started (%s).", e.what());
        }
        if (workers.empty()) decode();
        for (size_t uploaded = 0; uploaded < jobs.size(); uploaded += ready.size()) {
            ready.clear();
            {
                std::unique_lock lock(mutex);
                decoded_one.wait(lock, [&] { return !decoded.empty(); });
                ready.swap(decoded);
            }
            for (size_t i : ready) {
                if (CTexture::DeviceCopy::Get(*pictures[i], EngineDevice(), jobs[i].get())) ++prepared;
                jobs[i].reset();
            }
        }
    }
    return prepared;
}
