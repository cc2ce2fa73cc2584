#include "engine/base/engine_jobs.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_thread.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr size_t kLanes = 2;
// The count of a batch's jobs that its waiters run themselves, beside those of each lane.
constexpr size_t kByWaiter = kLanes;

size_t Index(JobLane lane)
{
    return lane == JobLane::BesideFrames ? 0 : 1;
}

std::atomic<bool> g_fail_thread_starts{false};

// What a job threw, for its log row.
std::string WhatWasThrown(const std::exception_ptr& thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

struct CJobBatch::Jobs {
    JobLane lane;
    unsigned parallel;
    std::vector<std::function<void()>> work;   // by number; emptied once run or dropped
    std::vector<bool> ended;                   // by number
    std::vector<bool> failed;                  // by number: ended by throwing
    // By number: what a job that failed threw, kept (not copied: that could need memory the job
    // ran out of) until the batch's owner logs it.
    std::vector<std::exception_ptr> thrown;
    size_t unlogged = 0;                       // failures not logged yet
    std::deque<size_t> queued;                 // not started, in the order added
    std::deque<size_t> finished;               // ended and not taken
    size_t added = 0;
    size_t ended_count = 0;
    unsigned running[kLanes + 1] = {};         // jobs running in each lane, and by waiters
};

struct CJobExecutor::State {
    struct Lane {
        std::condition_variable work;          // this lane's threads only wait on it
        std::vector<CJobBatch::Jobs*> batches; // those whose jobs not started go to this lane
        std::vector<std::thread> threads;
        unsigned most = 0;
    };
    std::mutex mutex;
    Lane lanes[kLanes];
    std::condition_variable ended;             // a job ended, or the executor stopped (waiters)
    bool stopping = false;
    bool start_failure_logged = false;         // a thread that could not be started is logged once

    // Under the lock: the first batch of the lane with a job it may start there now.
    CJobBatch::Jobs* Startable(size_t lane)
    {
        for (CJobBatch::Jobs* jobs : lanes[lane].batches)
            if (!jobs->queued.empty() && jobs->running[lane] < jobs->parallel) return jobs;
        return nullptr;
    }

    // Under the lock: runs the next job of the batch, the lock left meanwhile, and counts it
    // `as` (a lane or kByWaiter). A job that throws ends there, failed. Every waiter and every
    // thread of the batch's lane then re-checks.
    void RunNext(CJobBatch::Jobs& jobs, size_t as, std::unique_lock<std::mutex>& lock)
    {
        const size_t number = jobs.queued.front();
        jobs.queued.pop_front();
        std::function<void()> job = std::exchange(jobs.work[number], nullptr);
        ++jobs.running[as];
        lock.unlock();
        std::exception_ptr thrown;
        try {
            job();
        } catch (...) {
            // Nothing is made here: the exception is kept as it is, and logged by the owner.
            thrown = std::current_exception();
        }
        job = nullptr;
        lock.lock();
        --jobs.running[as];
        if (thrown) {
            jobs.failed[number] = true;
            jobs.thrown[number] = std::move(thrown);
            ++jobs.unlogged;
        }
        jobs.ended[number] = true;
        ++jobs.ended_count;
        jobs.finished.push_back(number);
        ended.notify_all();
        lanes[Index(jobs.lane)].work.notify_all();
    }

    // A thread of the lane: runs the jobs it may take until the executor stops.
    void Work(size_t lane)
    {
        if (lane == Index(JobLane::BesideFrames)) LowerThisThreadPriority();
        {
            std::unique_lock lock(mutex);
            for (;;) {
                CJobBatch::Jobs* jobs = nullptr;
                lanes[lane].work.wait(lock, [&] { return stopping || (jobs = Startable(lane)) != nullptr; });
                if (stopping) break;
                RunNext(*jobs, lane, lock);
            }
        }
        // The platform library keeps a per-thread error text; a thread it did not start frees it here.
        SDL_TLSCleanup();
    }

    // Under the lock: the lane's threads brought up to `wanted` (its most at most).
    void Grow(size_t lane, unsigned wanted)
    {
        Lane& l = lanes[lane];
        wanted = std::min(wanted, l.most);
        while (!stopping && l.threads.size() < wanted) {
            try {
                if (g_fail_thread_starts)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                l.threads.emplace_back([this, lane] { Work(lane); });
            } catch (const std::system_error& e) {
                // The jobs go on with the threads there are; with none, their waiters run them. A
                // later hand-over tries again, without a row of its own.
                if (!std::exchange(start_failure_logged, true))
                    GetLog().WarningInLogOnly("A job thread could not be started (%s).", e.what());
                return;
            }
        }
    }

    // Under the lock: the batch's jobs not started go to the lane.
    void Move(CJobBatch::Jobs& jobs, JobLane lane, unsigned parallel)
    {
        if (jobs.lane != lane) {
            std::vector<CJobBatch::Jobs*>& from = lanes[Index(jobs.lane)].batches;
            from.erase(std::find(from.begin(), from.end(), &jobs));
            lanes[Index(lane)].batches.push_back(&jobs);
            jobs.lane = lane;
        }
        jobs.parallel = std::max(1u, parallel);
        Grow(Index(lane), jobs.parallel);
        lanes[Index(lane)].work.notify_all();
        ended.notify_all();
    }

    // Under the lock: waits until `done` holds. The batch's jobs not started go to the full lane
    // first; where that lane has no thread, they are run here.
    template <class Done>
    void WaitUntil(CJobBatch::Jobs& jobs, std::unique_lock<std::mutex>& lock, Done done)
    {
        if (jobs.lane != JobLane::Full) Move(jobs, JobLane::Full, jobs.parallel);
        while (!done()) {
            if (!jobs.queued.empty() && (stopping || lanes[Index(jobs.lane)].threads.empty()))
                RunNext(jobs, kByWaiter, lock);
            else
                ended.wait(lock);
        }
    }
};

CJobExecutor::CJobExecutor(unsigned beside_frames, unsigned most_full)
    : _state(std::make_shared<State>())
{
    _state->lanes[Index(JobLane::BesideFrames)].most = beside_frames;
    _state->lanes[Index(JobLane::Full)].most = most_full;
}

CJobExecutor::~CJobExecutor()
{
    {
        const std::lock_guard lock(_state->mutex);
        _state->stopping = true;
        for (State::Lane& lane : _state->lanes) lane.work.notify_all();
        _state->ended.notify_all();
    }
    // No thread starts once stopping is set: the lists stay as they are.
    for (State::Lane& lane : _state->lanes)
        for (std::thread& thread : lane.threads) thread.join();
}

CJobExecutor& CJobExecutor::Shared()
{
    static CJobExecutor executor;
    return executor;
}

unsigned CJobExecutor::Threads(JobLane lane) const
{
    const std::lock_guard lock(_state->mutex);
    return unsigned(_state->lanes[Index(lane)].threads.size());
}

void CJobExecutor::FailThreadStarts(bool fail)
{
    g_fail_thread_starts = fail;
}

CJobBatch::CJobBatch(CJobExecutor& executor, JobLane lane, unsigned parallel)
    : _state(executor._state), _jobs(std::make_unique<Jobs>())
{
    _jobs->lane = lane;
    _jobs->parallel = std::max(1u, parallel);
    const std::lock_guard lock(_state->mutex);
    _state->lanes[Index(lane)].batches.push_back(_jobs.get());
}

CJobBatch::~CJobBatch()
{
    std::vector<std::function<void()>> dropped;
    {
        std::unique_lock lock(_state->mutex);
        for (const size_t number : _jobs->queued) dropped.push_back(std::exchange(_jobs->work[number], nullptr));
        _jobs->queued.clear();
        _state->ended.wait(lock, [&] {
            return std::all_of(std::begin(_jobs->running), std::end(_jobs->running), [](unsigned n) { return n == 0; });
        });
        std::vector<Jobs*>& in = _state->lanes[Index(_jobs->lane)].batches;
        in.erase(std::find(in.begin(), in.end(), _jobs.get()));
    }
    // What the dropped jobs hold goes outside the lock.
    LogFailures();
}

void CJobBatch::LogFailures() const
{
    for (;;) {
        std::exception_ptr thrown;
        {
            const std::lock_guard lock(_state->mutex);
            if (_jobs->unlogged == 0) return;
            const auto failure = std::find_if(_jobs->thrown.begin(), _jobs->thrown.end(),
                                              [](const std::exception_ptr& e) { return bool(e); });
            thrown = std::exchange(*failure, nullptr);
            --_jobs->unlogged;
        }
        try {
            GetLog().Error("Error: a job failed (%s).", WhatWasThrown(thrown).c_str());
        } catch (const std::bad_alloc&) {
            // No memory for the row: the job has failed all the same.
        }
    }
}

size_t CJobBatch::Add(std::function<void()> job)
{
    const std::lock_guard lock(_state->mutex);
    Jobs& jobs = *_jobs;
    const size_t number = jobs.added++;
    jobs.work.push_back(std::move(job));
    jobs.ended.push_back(false);
    jobs.failed.push_back(false);
    jobs.thrown.emplace_back();
    jobs.queued.push_back(number);
    _state->Grow(Index(jobs.lane), jobs.parallel);
    _state->lanes[Index(jobs.lane)].work.notify_all();
    _state->ended.notify_all();
    return number;
}

void CJobBatch::MoveTo(JobLane lane, unsigned parallel)
{
    const std::lock_guard lock(_state->mutex);
    _state->Move(*_jobs, lane, parallel);
}

bool CJobBatch::Finished(size_t job) const { return Says(&Jobs::ended, job); }

bool CJobBatch::Failed(size_t job) const { return Says(&Jobs::failed, job); }

bool CJobBatch::Says(std::vector<bool> Jobs::*flags, size_t job) const
{
    bool says = false, unlogged = false;
    {
        const std::lock_guard lock(_state->mutex);
        const std::vector<bool>& of = (*_jobs).*flags;
        says = job < of.size() && of[job];
        unlogged = _jobs->unlogged > 0;
    }
    if (unlogged) LogFailures();
    return says;
}

void CJobBatch::Wait(size_t job)
{
    bool unlogged = false;
    {
        std::unique_lock lock(_state->mutex);
        if (job >= _jobs->added) return;
        _state->WaitUntil(*_jobs, lock, [&] { return bool(_jobs->ended[job]); });
        unlogged = _jobs->unlogged > 0;
    }
    if (unlogged) LogFailures();
}

std::optional<size_t> CJobBatch::TakeFinished(bool wait)
{
    std::optional<size_t> taken;
    bool unlogged = false;
    {
        std::unique_lock lock(_state->mutex);
        Jobs& jobs = *_jobs;
        if (wait)
            _state->WaitUntil(jobs, lock, [&] { return !jobs.finished.empty() || jobs.ended_count == jobs.added; });
        if (!jobs.finished.empty()) {
            taken = jobs.finished.front();
            jobs.finished.pop_front();
        }
        unlogged = jobs.unlogged > 0;
    }
    if (unlogged) LogFailures();
    return taken;
}
