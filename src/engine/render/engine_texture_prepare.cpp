// Preparing a scene's pictures before its first frame: the files are read on the calling thread,
// decoded side by side by the job executor, and uploaded on the calling thread as each is decoded.
// The decoding may start ahead, while the screen before still fades out: then one CPU is left to
// the fade's frames, and on a single CPU one thread below the main thread's priority decodes in
// the time the frames leave (a big picture takes longer than a frame: decoded between two frames,
// it would hold the next one back).
#include "engine/render/engine_texture_internal.h"
#include "engine/base/engine_jobs.h"

#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_scene.h"

#include <SDL.h>
#include <SDL_image.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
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

// Pictures being decoded by the job executor (on the calling thread, when the scene starts, where
// no thread could be started). The files are read on the calling thread (the package is one
// stream): all at once for a set prepared now, a few between each two frames for a set decoded
// ahead; the jobs touch nothing but the files read; the calling thread uploads each picture once
// it is decoded (the renderer is used from that thread only).
class CTextureCacher::Decoding {
public:
    // `lane` and `parallel`: where the pictures are decoded and how many at a time. `read_now`:
    // the files are read here; else by the slices between frames (Slice). `also_held`: pictures
    // of the set uploaded already, held for it as well.
    Decoding(std::vector<CTexturePtr> pictures, JobLane lane, unsigned parallel, bool read_now,
             const std::vector<CTexturePtr>& also_held = {})
        : _pictures(std::move(pictures)), _batch(CJobExecutor::Shared(), lane, parallel)
    {
        _jobs.resize(_pictures.size());
        for (const CTexturePtr& texture : _pictures) _held.insert(texture.get());
        for (const CTexturePtr& texture : also_held) {
            _held.insert(texture.get());
            _also_held.push_back(texture);
        }
        // The image library sets its decoders up on first use: here, before two threads could race to.
        static const int formats = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        (void)formats;
        if (read_now) ReadUpTo(_jobs.size());
    }

    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    // The scene starts, and no fade needs a CPU: the pictures not started yet are decoded at the
    // frames' own priority, `parallel` at a time (those decoding go on where they are).
    void AtFullPriority(unsigned parallel) { _batch.MoveTo(JobLane::Full, parallel); }

    // Uploads the pictures decoded so far, of those `wanted` holds (all when null): with `wait`,
    // every picture (the files left are read, and the rest decoded at full priority), each as soon
    // as it is decoded; else those already decoded, until `budget` has gone (one at least). Gives
    // how many were uploaded. A picture uploaded meanwhile by a draw is left as it is.
    size_t Upload(const std::set<const CTexture*>* wanted, bool wait, Clock::duration budget = {})
    {
        if (wait) ReadUpTo(_jobs.size());
        const auto start = Clock::now();
        size_t prepared = 0;
        while (const std::optional<size_t> decoded = _batch.TakeFinished(wait)) {
            const size_t i = *decoded;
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
    // uploaded (a few milliseconds' worth) and the files decoded next are read, one at least, so
    // that the set is done however full the frames are.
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
    // Reads the files of the jobs up to `count` (this thread), and hands them over for decoding.
    void ReadUpTo(size_t count)
    {
        for (; _read < std::min(count, _jobs.size()); ++_read) {
            _jobs[_read] = _pictures[_read]->StartRestore();
            CTexture::RestoreJob* job = _jobs[_read].get();
            _batch.Add([job] {
                if (job) job->Decode();
            });
        }
    }

    std::vector<CTexturePtr> _pictures;
    std::set<const CTexture*> _held;
    std::vector<CTexturePtr> _also_held;
    // By picture; a job's own until the batch gives it back as decoded.
    std::vector<std::unique_ptr<CTexture::RestoreJob>> _jobs;
    size_t _read = 0;                // the jobs read and handed over so far
    size_t _taken = 0;               // jobs uploaded or dropped
    CJobBatch _batch;                // last: what it decodes goes after it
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
        ahead->AtFullPriority(PictureDecodeThreads(false));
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
    if (!pictures.empty())
        prepared += Decoding(std::move(pictures), JobLane::Full, PictureDecodeThreads(false), true).Upload(nullptr, true);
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
    // The files are read and the pictures uploaded between the frames of the fade, and decoded
    // beside them: on a single CPU by the thread below the frames' priority.
    const JobLane lane = UsableCpus() == 1 ? JobLane::BesideFrames : JobLane::Full;
    cacher._ahead = std::make_shared<Decoding>(std::move(pictures), lane, PictureDecodeThreads(true), false, uploaded);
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
