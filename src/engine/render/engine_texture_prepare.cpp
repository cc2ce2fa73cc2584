// Preparing a scene's pictures before its first frame: the files are read on the calling thread,
// decoded side by side on worker threads, and uploaded on the calling thread as each is decoded.
// The decoding may start ahead, while the screen before still fades out: then one CPU is left to
// the fade's frames, and on a single CPU one thread below the main thread's priority decodes in
// the time the frames leave (a big picture takes longer than a frame: decoded between two frames,
// it would hold the next one back).
#include "engine/render/engine_texture_internal.h"
#include "engine/base/engine_thread.h"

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

// The usable CPUs as set for tests (0: the process's own).
unsigned g_usable_cpus = 0;

// The CPUs this process may run on (its affinity), at least one.
unsigned UsableCpus()
{
    if (g_usable_cpus) return g_usable_cpus;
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

// Of the time left before the next frame, what the work between frames leaves to the display (the
// X server presents the frame on the same CPUs).
constexpr std::chrono::milliseconds kPresentMargin{2};

using Clock = std::chrono::steady_clock;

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

unsigned PictureDecodeThreads(bool ahead)
{
    const unsigned usable = UsableCpus();
    return std::min(kMaxDecodeThreads, ahead ? std::max(1u, usable - 1) : usable);
}

void SetUsableCpusForPictures(unsigned cpus)
{
    g_usable_cpus = cpus;
}

// Pictures being decoded on worker threads (on the calling thread, when the scene starts, where
// none could be started). The files are read on the calling thread (the package is one stream): all at once for
// a set prepared now, a few between each two frames for a set decoded ahead; the workers touch
// nothing but the jobs read; the calling thread uploads each picture once it is decoded (the
// renderer is used from that thread only).
class CTextureCacher::Decoding {
public:
    // `read_now`: the files are read here; else by the slices between frames (Slice). `also_held`:
    // pictures of the set uploaded already, held for it as well.
    Decoding(std::vector<CTexturePtr> pictures, unsigned threads, bool read_now,
             const std::vector<CTexturePtr>& also_held = {})
        : _pictures(std::move(pictures))
    {
        _jobs.resize(_pictures.size());
        for (const CTexturePtr& texture : _pictures) _held.insert(texture.get());
        for (const CTexturePtr& texture : also_held) {
            _held.insert(texture.get());
            _also_held.push_back(texture);
        }
        if (read_now) ReadUpTo(_jobs.size());
        // The image library sets its decoders up on first use: here, before two threads could race to.
        static const int formats = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        (void)formats;
        // On a single CPU the workers of a set decoded ahead share it with the fade's frames.
        AddWorkers(threads, !read_now && UsableCpus() == 1);
    }

    // Stops handing out pictures and joins the workers (each ends the picture it decodes).
    ~Decoding()
    {
        {
            const std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _more.notify_all();
        _workers.clear();
    }

    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    // Worker threads up to `threads` in all besides those below the frames' priority, no more than
    // pictures are left to hand out. `below_frames`: the new ones yield to the fade's frames.
    void AddWorkers(unsigned threads, bool below_frames = false)
    {
        size_t left;
        {
            const std::lock_guard lock(_mutex);
            left = _jobs.size() - _next;
        }
        const size_t wanted = std::min<size_t>(threads + (below_frames ? 0 : _below_frames), left + _below_frames);
        try {
            while (_workers.size() < wanted) {
                _workers.emplace_back([below_frames, this] {
                    if (below_frames) LowerThisThreadPriority();
                    Work(below_frames);
                    // The library keeps a per-thread error text; a thread it did not start frees it here.
                    SDL_TLSCleanup();
                });
                if (below_frames) {
                    ++_below_frames;
                } else if (_below_frames > 0) {
                    // One at full priority runs: those below it end after their pictures.
                    const std::lock_guard lock(_mutex);
                    _full_priority = true;
                }
            }
        } catch (const std::system_error& e) {
            GetLog().WarningInLogOnly("A picture decoding thread could not be started (%s).", e.what());
        }
    }

    // Uploads the pictures decoded so far, of those `wanted` holds (all when null): with `wait`,
    // every picture (the files left are read, and decoded here where no thread does), each as soon
    // as it is decoded; else those already decoded, until `budget` has gone (one at least). Gives
    // how many were uploaded. A picture uploaded meanwhile by a draw is left as it is.
    size_t Upload(const std::set<const CTexture*>* wanted, bool wait, Clock::duration budget = {})
    {
        if (wait) {
            ReadUpTo(_jobs.size());
            if (_workers.empty())
                while (DecodeNext()) {}
        }
        const auto start = Clock::now();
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
            if (!wait && Clock::now() - start >= budget) break;
        }
        return prepared;
    }

    // The work between two frames, `time_left` before the next is due: the pictures decoded are
    // uploaded (a few milliseconds' worth) and the files the workers decode next are read, one at
    // least, so that the set is done however full the frames are. Where no worker thread could be
    // started, the pictures are decoded when the scene starts (Upload with `wait`).
    void Slice(Clock::duration time_left)
    {
        const auto deadline = Clock::now() + std::max(Clock::duration::zero(), time_left - kPresentMargin);
        Upload(nullptr, false, std::min<Clock::duration>(kAheadUploadBudget, time_left));
        for (bool first = true; _read < _jobs.size() && (first || Clock::now() < deadline); first = false)
            ReadUpTo(_read + 1);
    }

    bool Done() const { return _taken == _jobs.size(); }
    // The picture is one of this set's.
    bool Holds(const CTexture* texture) const { return _held.count(texture) > 0; }
    const std::vector<CTexturePtr>& Pictures() const { return _pictures; }

private:
    // Reads the files of the jobs up to `count` (this thread), and hands them to the workers.
    void ReadUpTo(size_t count)
    {
        for (size_t i = _read; i < std::min(count, _jobs.size()); ++i) {
            std::unique_ptr<CTexture::RestoreJob> job = _pictures[i]->StartRestore();
            {
                const std::lock_guard lock(_mutex);
                _jobs[i] = std::move(job);
                _read = i + 1;
            }
            _more.notify_one();
        }
    }

    // Decodes the next job read on this thread; false when none is left to hand out.
    bool DecodeNext()
    {
        size_t i;
        {
            const std::lock_guard lock(_mutex);
            if (_next >= _read) return false;
            i = _next++;
        }
        Decode(i);
        return true;
    }

    void Decode(size_t i)
    {
        if (_jobs[i]) _jobs[i]->Decode();
        {
            const std::lock_guard lock(_mutex);
            _decoded.push_back(i);
        }
        _decoded_one.notify_one();
    }

    // A worker: decodes the jobs as they are read, until all are handed out or the set is dropped.
    // `below_frames`: the worker yields to the fade's frames, and ends (after the picture it
    // decodes) once there is no fade any more: the caller waits, and the rest goes to the workers
    // at its own priority.
    void Work(bool below_frames)
    {
        for (;;) {
            size_t i;
            {
                std::unique_lock lock(_mutex);
                _more.wait(lock, [&] { return _stopping || _next < _read || _next >= _jobs.size(); });
                if (_stopping || _next >= _jobs.size() || (below_frames && _full_priority)) return;
                i = _next++;
            }
            Decode(i);
        }
    }

    std::vector<CTexturePtr> _pictures;
    size_t _below_frames = 0;        // workers that yield to the fade's frames
    std::set<const CTexture*> _held;
    std::vector<CTexturePtr> _also_held;
    std::vector<std::unique_ptr<CTexture::RestoreJob>> _jobs;
    std::mutex _mutex;
    std::condition_variable _decoded_one;
    std::condition_variable _more;   // a job was read, or the set is dropped
    bool _stopping = false;
    bool _full_priority = false;     // workers at the caller's priority took over (under the mutex)
    size_t _read = 0;                // the jobs read so far (written under the mutex by this thread)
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
        // No fade needs a CPU now: every one decodes, at the frames' own priority.
        ahead->AddWorkers(PictureDecodeThreads(false));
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
    if (!pictures.empty()) prepared += Decoding(std::move(pictures), PictureDecodeThreads(false), true).Upload(nullptr, true);
    return prepared;
}

void CTextureCacher::PrepareAhead(const PictureSet& set)
{
    CTextureCacher& cacher = Instance();
    cacher.DropAhead();
    if (!g_EngineCore || !EngineDevice()) return;
    std::vector<CTexturePtr> pictures = NotUploaded(set);
    // Those of the set on the renderer already stay there for it: the sweep of the scene change
    // would have them decoded again.
    std::vector<CTexturePtr> uploaded;
    for (const std::weak_ptr<CTexture>& weak : set)
        if (CTexturePtr texture = weak.lock(); texture && texture->HasDeviceTexture()) uploaded.push_back(std::move(texture));
    if (pictures.empty() && uploaded.empty()) return;
    // The files are read and the pictures uploaded between the frames of the fade; the workers
    // decode beside them (when the scene starts only where no thread could be started).
    cacher._ahead = std::make_shared<Decoding>(std::move(pictures), PictureDecodeThreads(true), false, uploaded);
    SetSceneFrameTask([](uint32_t time_left_ms) {
        CTextureCacher& self = Instance();
        if (!self._ahead || !EngineDevice()) return;
        self._ahead->Slice(std::chrono::milliseconds(time_left_ms));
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
