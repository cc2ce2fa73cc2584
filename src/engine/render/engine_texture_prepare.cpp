// Preparing a scene's pictures before its first frame: the files are read on the calling thread,
// decoded side by side on worker threads, and uploaded on the calling thread as each is decoded.
// The decoding may start ahead, while the screen before still fades out.
#include "engine/render/engine_texture_internal.h"

#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_scene.h"
#include "engine/base/engine_log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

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

// How long the uploads ahead may take between two frames of a fade (one picture at least): a
// large picture takes a few milliseconds, mostly the renderer clearing its new memory.
constexpr std::chrono::milliseconds kAheadUploadBudget{4};

// The pictures of the set that are loaded and not uploaded yet, each once, the largest first: the
// longest decode starts at once, and the others fill the threads beside it.
std::vector<CTexturePtr> NotUploaded(const CTextureCacher::PictureSet& set)
{
    std::vector<CTexturePtr> pictures;
    std::set<const CTexture*> seen;
    for (const std::weak_ptr<CTexture>& weak : set) {
        CTexturePtr texture = weak.lock();
        if (!texture || !texture->IsLoaded() || texture->HasDeviceTexture() || !seen.insert(texture.get()).second)
            continue;
        pictures.push_back(std::move(texture));
    }
    std::stable_sort(pictures.begin(), pictures.end(), [](const CTexturePtr& a, const CTexturePtr& b) {
        return a->GetWidth() * a->GetHeight() > b->GetWidth() * b->GetHeight();
    });
    return pictures;
}

} // namespace

// Pictures being decoded on worker threads. The files are read by the constructor, on the calling
// thread (the package is one stream); the workers touch nothing but the jobs; the calling thread
// uploads each picture once it is decoded (the renderer is used from that thread only).
class CTextureCacher::Decoding {
public:
    explicit Decoding(std::vector<CTexturePtr> pictures) : _pictures(std::move(pictures))
    {
        _jobs.reserve(_pictures.size());
        for (const CTexturePtr& texture : _pictures) {
            _jobs.push_back(texture->StartRestore());
            _held.insert(texture.get());
        }
        const size_t to_decode = size_t(std::count_if(_jobs.begin(), _jobs.end(), [](const auto& job) { return job != nullptr; }));
        const unsigned threads = unsigned(std::min<size_t>({UsableCpus(), kMaxDecodeThreads, to_decode}));
        // The image library sets its decoders up on first use: here, before two threads could race to.
        static const int formats = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        (void)formats;
        try {
            for (unsigned k = 0; k < threads; ++k)
                _workers.emplace_back([this] {
                    Decode();
                    // The library keeps a per-thread error text; a thread it did not start frees it here.
                    SDL_TLSCleanup();
                });
        } catch (const std::system_error& e) {
            GetLog().WarningInLogOnly("A picture decoding thread could not be started (%s).", e.what());
        }
    }

    // Stops handing out pictures and joins the workers (each ends the picture it decodes).
    ~Decoding()
    {
        {
            const std::lock_guard lock(_mutex);
            _next = _jobs.size();
        }
        _workers.clear();
    }

    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    // Uploads the pictures decoded so far, of those `wanted` holds (all when null): with `wait`,
    // every picture, each as soon as it is decoded; else those already decoded, until `budget` has
    // gone (one at least). Gives how many were uploaded. A picture uploaded meanwhile by a draw is
    // left as it is.
    size_t Upload(const std::set<const CTexture*>* wanted, bool wait,
                  std::chrono::steady_clock::duration budget = {})
    {
        if (_workers.empty()) Decode();
        const auto start = std::chrono::steady_clock::now();
        size_t prepared = 0;
        while (_taken < _jobs.size()) {
            if (_ready.empty()) {
                std::unique_lock lock(_mutex);
                if (wait) _decoded_one.wait(lock, [&] { return !_decoded.empty(); });
                _ready.swap(_decoded);
                if (_ready.empty()) break;
            }
            const size_t i = _ready.back();
            _ready.pop_back();
            ++_taken;
            CTexture& texture = *_pictures[i];
            if ((!wanted || wanted->count(&texture)) && !texture.HasDeviceTexture() &&
                CTexture::DeviceCopy::Get(texture, EngineDevice(), _jobs[i].get()))
                ++prepared;
            _jobs[i].reset();
            if (!wait && std::chrono::steady_clock::now() - start >= budget) break;
        }
        return prepared;
    }

    bool Done() const { return _taken == _jobs.size(); }
    // The picture is one of this set's.
    bool Holds(const CTexture* texture) const { return _held.count(texture) > 0; }
    const std::vector<CTexturePtr>& Pictures() const { return _pictures; }

private:
    void Decode()
    {
        for (;;) {
            size_t i;
            {
                const std::lock_guard lock(_mutex);
                if (_next >= _jobs.size()) return;
                i = _next++;
            }
            if (_jobs[i]) _jobs[i]->Decode();
            {
                const std::lock_guard lock(_mutex);
                _decoded.push_back(i);
            }
            _decoded_one.notify_one();
        }
    }

    std::vector<CTexturePtr> _pictures;
    std::set<const CTexture*> _held;
    std::vector<std::unique_ptr<CTexture::RestoreJob>> _jobs;
    std::mutex _mutex;
    std::condition_variable _decoded_one;
    size_t _next = 0;                // the next job to hand out
    std::vector<size_t> _decoded;    // jobs decoded and not yet taken (under the mutex)
    std::vector<size_t> _ready;      // jobs taken from _decoded and not yet uploaded (this thread)
    size_t _taken = 0;               // jobs uploaded or dropped
    std::vector<std::jthread> _workers;   // last: joined before the jobs go
};

size_t CTextureCacher::Prepare(const PictureSet& set)
{
    if (!g_EngineCore || !EngineDevice()) return 0;
    CTextureCacher& cacher = Instance();
    std::vector<CTexturePtr> pictures = NotUploaded(set);
    size_t prepared = 0;
    // Pictures decoding since the screen before began to leave: those of this set are taken, and
    // those uploaded already count as shown now, like the rest of the set.
    if (std::shared_ptr<Decoding> ahead = cacher.TakeAhead()) {
        std::set<const CTexture*> wanted;
        for (const CTexturePtr& texture : pictures) wanted.insert(texture.get());
        prepared += ahead->Upload(&wanted, true);
        for (const std::weak_ptr<CTexture>& weak : set) {
            const CTexturePtr texture = weak.lock();
            if (texture && ahead->Holds(texture.get()) && !wanted.count(texture.get()) && texture->HasDeviceTexture()) {
                CTexture::DeviceCopy::Get(*texture, EngineDevice());
                wanted.insert(texture.get());
                ++prepared;
            }
        }
        pictures = NotUploaded(set);
    }
    if (!pictures.empty()) prepared += Decoding(std::move(pictures)).Upload(nullptr, true);
    return prepared;
}

void CTextureCacher::PrepareAhead(const PictureSet& set)
{
    CTextureCacher& cacher = Instance();
    cacher.DropAhead();
    if (!g_EngineCore || !EngineDevice()) return;
    std::vector<CTexturePtr> pictures = NotUploaded(set);
    if (pictures.empty()) return;
    cacher._ahead = std::make_shared<Decoding>(std::move(pictures));
    // Between the frames of the fade, the pictures decoded by then are uploaded, a few at a time.
    SetSceneFrameTask([] {
        CTextureCacher& self = Instance();
        if (!self._ahead || !EngineDevice()) return;
        self._ahead->Upload(nullptr, false, kAheadUploadBudget);
    });
}

std::shared_ptr<CTextureCacher::Decoding> CTextureCacher::TakeAhead()
{
    if (_ahead) SetSceneFrameTask(nullptr);
    return std::exchange(_ahead, nullptr);
}

void CTextureCacher::DropAhead()
{
    TakeAhead();
}

bool CTextureCacher::HeldAhead(const CTexture* texture) const
{
    return _ahead && _ahead->Holds(texture);
}
