// Work handed to threads beside the frames: decoding pictures, making a music ready. One executor
// keeps the threads, in two lanes; a batch holds the jobs handed over together and is how their
// results are waited for.
//
// The hand-over cannot lose a wake: each lane's threads wait on a condition of their own lane
// only, every change that may give them work wakes all of them, and each re-checks under the lock
// whether a job it may take is there; no thread leaves its lane while the executor runs. A waiter
// never waits on work queued below its own priority (waiting moves the batch's jobs not started
// to the full lane) nor on work no thread will run: where the lane has no thread (none could be
// started, or the executor stopped) the waiter runs the jobs itself.
//
// A job that throws has ended, failed, wherever it ran: its batch tells (Failed), and the failure is
// logged, one row, by the thread that next asks the batch about its jobs (the log is not written
// from the executor's threads). A thread that cannot be started is logged once for the executor.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Where a job runs.
enum class JobLane {
    BesideFrames,   // threads below the main thread's priority, in the time the frames leave
    Full,           // threads at the priority of the thread that started them
};

class CJobExecutor {
public:
    // `beside_frames`: the threads of that lane; `most_full`: the full lane's threads at most
    // (started as the batches in it ask for them). Threads start when a batch first needs them.
    explicit CJobExecutor(unsigned beside_frames = 1, unsigned most_full = 8);
    // Stops: each thread ends the job it runs and is joined. Jobs not started stay with their
    // batches, whose waiters run them.
    ~CJobExecutor();
    CJobExecutor(const CJobExecutor&) = delete;
    CJobExecutor& operator=(const CJobExecutor&) = delete;

    // The program's executor: one thread beside the frames, up to eight at full priority.
    static CJobExecutor& Shared();

    // The threads started in the lane so far (tests).
    unsigned Threads(JobLane lane) const;
    // Every executor's thread starts fail from now on as when the system has no thread to give,
    // until called with false (tests).
    static void FailThreadStarts(bool fail);

    struct State;

private:
    friend class CJobBatch;
    std::shared_ptr<State> _state;
};

// Jobs handed to the executor together, at most `parallel` of them running at a time in the lane.
// The jobs are numbered from 0 in the order they were added. What a job throws ends it, failed.
class CJobBatch {
public:
    CJobBatch(CJobExecutor& executor, JobLane lane, unsigned parallel = 1);
    // Jobs not started are dropped; those running are waited for.
    ~CJobBatch();
    CJobBatch(const CJobBatch&) = delete;
    CJobBatch& operator=(const CJobBatch&) = delete;

    // Hands a job over; gives its number.
    size_t Add(std::function<void()> job);
    // The jobs not started go to the lane, `parallel` at a time there; those running end where
    // they are.
    void MoveTo(JobLane lane, unsigned parallel);
    // The job has ended.
    bool Finished(size_t job) const;
    // The job has ended by throwing: what it was making is not to be used.
    bool Failed(size_t job) const;
    // Waits until the job has ended.
    void Wait(size_t job);
    // A job ended and not taken yet, each once; with `wait` (and a job added not ended yet) waits
    // for one. None when all that ended were taken (and, with `wait`, every job added has ended).
    std::optional<size_t> TakeFinished(bool wait);

    struct Jobs;

private:
    // The job's flag of those (ended, failed), after logging the failures not logged yet.
    bool Says(std::vector<bool> Jobs::*flags, size_t job) const;
    // Logs the failures not logged yet (the caller holds no lock).
    void LogFailures() const;

    std::shared_ptr<CJobExecutor::State> _state;
    std::unique_ptr<Jobs> _jobs;
};
