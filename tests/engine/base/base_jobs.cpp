// The job executor: jobs run in their lane at most `parallel` at a time, a batch waited for is
// finished at full priority (by its waiter where no thread can), a batch dropped runs no more, and
// rounds of sets handed over at random moments and waited for at random frames all end; a job that
// throws ends, failed, wherever it runs, and a thread that cannot be started is logged once.
#include "engine/base/engine_jobs.h"
#include "support/round_deadline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

int ThreadNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Where no thread can run a batch's jobs (none could be started, or the executor stopped), its waiter
// runs them itself, each once, and takes each once.
TEST(JobExecutor, ABatchWaitedForWhereNoThreadCanRunItIsRunByItsWaiter)
{
    struct Case {
        const char* what;
        bool stop_first;
        unsigned beside, full;
    };
    for (const Case c : {Case{"no thread in either lane", false, 0, 0}, Case{"the executor stopped", true, 1, 4}}) {
        SCOPED_TRACE(c.what);
        auto executor = std::make_unique<CJobExecutor>(c.beside, c.full);
        CJobBatch batch(*executor, JobLane::BesideFrames, 2);
        if (c.stop_first) executor.reset();
        std::vector<std::thread::id> ran(5);
        for (size_t i = 0; i < ran.size(); ++i) batch.Add([&ran, i] { ran[i] = std::this_thread::get_id(); });
        std::multiset<size_t> taken;
        while (const auto job = batch.TakeFinished(true)) taken.insert(*job);
        EXPECT_EQ(taken, (std::multiset<size_t>{0, 1, 2, 3, 4}));
        for (const std::thread::id& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
        EXPECT_FALSE(batch.TakeFinished(true)) << "all were taken";
    }
}

// Beside the frames the jobs run one at a time on a thread below the caller's priority; moved to the
// full lane the rest run at the caller's priority, no more at a time than asked for, while the one
// started beside the frames ends where it is.
TEST(JobExecutor, JobsRunInTheirLaneNoMoreAtATimeThanTheBatchAsks)
{
    CJobExecutor executor(1, 4);
    CJobBatch batch(executor, JobLane::BesideFrames, 3);
    std::mutex mutex;
    std::condition_variable changed;
    bool first_may_end = false;
    unsigned running = 0, most = 0;
    std::vector<int> nice(8, -100);
    for (size_t i = 0; i < nice.size(); ++i)
        batch.Add([&, i] {
            std::unique_lock lock(mutex);
            nice[i] = ThreadNice();
            most = std::max(most, ++running);
            changed.notify_all();
            if (i == 0) changed.wait_for(lock, 5s, [&] { return first_may_end; });
            else changed.wait_for(lock, 20ms, [&] { return false; });
            --running;
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return running == 1; }));
        EXPECT_EQ(most, 1u) << "more than one beside the frames";
    }
    batch.MoveTo(JobLane::Full, 2);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return running == 3; })) << "the full lane ran none beside it";
        first_may_end = true;
        changed.notify_all();
    }
    for (size_t i = 0; i < nice.size(); ++i) batch.Wait(i);
    EXPECT_EQ(most, 3u) << "two at full priority beside the one that was running";
    EXPECT_GT(nice[0], ThreadNice()) << "the first yielded to the frames";
    for (size_t i = 1; i < nice.size(); ++i) EXPECT_EQ(nice[i], ThreadNice()) << "job " << i;
    EXPECT_EQ(executor.Threads(JobLane::BesideFrames), 1u);
    EXPECT_EQ(executor.Threads(JobLane::Full), 2u) << "threads are started as the batches ask";
}

// A batch dropped (its scene abandoned) starts no more jobs; the one running ends before the batch
// is gone, and the executor's threads go on with other batches.
TEST(JobExecutor, ABatchDroppedStartsNoMoreAndWaitsForTheJobRunning)
{
    CJobExecutor executor(1, 2);
    std::atomic<int> started{0};
    std::atomic<bool> running_ended{false};
    {
        CJobBatch batch(executor, JobLane::Full, 1);
        for (int i = 0; i < 5; ++i)
            batch.Add([&] {
                if (started++ == 0) {
                    std::this_thread::sleep_for(100ms);
                    running_ended = true;
                }
            });
        while (started == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(running_ended) << "the batch went before its job running";
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(started, 1) << "a job of a dropped batch ran";
    CJobBatch next(executor, JobLane::BesideFrames);
    bool ran = false;
    next.Wait(next.Add([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// Rounds as a scene change goes: a set of random size handed over at random frames beside the
// frames or at full priority a few at a time, each job ending at a random moment, a music made ready
// beside it and a tinted copy polled frame after frame; at a random frame the scene starts (the set
// moves to full priority and is waited for, the music too) or is abandoned (the set dropped). Every
// round ends within its deadline, each job of a set waited for runs and is taken once, and no job
// of a set dropped runs after it. Long run: ZF_JOBS_ROUNDS=1000, pinned with taskset to one CPU and
// to two.
TEST(JobExecutor, SetsStartedAheadAndTakenAtRandomFramesAllEnd)
{
    const int rounds = zftest::RoundsToRun(60);
    CJobExecutor executor(1, 8);
    zftest::RoundDeadline deadline(10s);
    std::mt19937 random(62);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < rounds; ++round) {
        deadline.Begin("job round " + std::to_string(round));
        const int size = pick(0, 24);
        const bool one_cpu = pick(0, 1) == 1;
        const int start_frame = pick(0, 12);
        const bool abandoned = pick(0, 7) == 0;
        auto set = std::make_unique<CJobBatch>(executor, one_cpu ? JobLane::BesideFrames : JobLane::Full,
                                               one_cpu ? 1 : unsigned(pick(1, 3)));
        std::vector<std::atomic<int>> runs(static_cast<size_t>(size));
        std::vector<int> taken(size_t(size), 0);
        std::atomic<bool> dropped{false};
        std::atomic<int> late{0};
        // How long each job takes: none, a little, or longer than a frame.
        std::vector<std::chrono::microseconds> takes;
        for (int i = 0; i < size; ++i) takes.emplace_back(pick(0, 2) == 0 ? 0 : pick(0, 1) ? pick(1, 300) : pick(1000, 4000));
        auto job = [&](size_t i) {
            return [&, i] {
                if (dropped) ++late;
                ++runs[i];
                if (takes[i].count()) std::this_thread::sleep_for(takes[i]);
            };
        };
        CJobBatch music(executor, JobLane::BesideFrames);
        std::atomic<bool> music_made{false};
        const std::chrono::microseconds music_takes(pick(0, 2000));
        const size_t music_job = music.Add([&] {
            std::this_thread::sleep_for(music_takes);
            music_made = true;
        });
        std::unique_ptr<CJobBatch> tint;
        size_t handed = 0;
        for (int frame = 0; frame < start_frame; ++frame) {
            // Files read between frames (one at least), decoded ones taken, a tinted copy asked for.
            for (int read = pick(1, 3); read > 0 && handed < size_t(size); --read) set->Add(job(handed++));
            for (int take = pick(0, 3); take > 0;) {
                const auto done = set->TakeFinished(false);
                if (!done) break;
                ++taken[*done];
                --take;
            }
            if (!tint && pick(0, 3) == 0) {
                tint = std::make_unique<CJobBatch>(executor, JobLane::BesideFrames);
                tint->Add([] { std::this_thread::sleep_for(200us); });
            }
            if (tint && tint->Finished(0)) tint.reset();
            std::this_thread::sleep_for(std::chrono::microseconds(pick(0, 1500)));
        }
        if (abandoned) {
            set.reset();
            dropped = true;
        } else {
            set->MoveTo(JobLane::Full, unsigned(pick(1, 4)));
            while (handed < size_t(size)) set->Add(job(handed++));
            while (const auto done = set->TakeFinished(true)) ++taken[*done];
            music.Wait(music_job);
            EXPECT_TRUE(music_made) << "round " << round;
            for (int i = 0; i < size; ++i) {
                EXPECT_EQ(runs[size_t(i)], 1) << "round " << round << ", job " << i;
                EXPECT_EQ(taken[size_t(i)], 1) << "round " << round << ", job " << i;
            }
        }
        tint.reset();
        set.reset();
        EXPECT_EQ(late, 0) << "round " << round << ": a job of a dropped set ran";
        deadline.End();
        if (HasFailure()) break;
    }
}

// A job that throws ends, failed, wherever it runs: on a thread (the program goes on) and by its
// waiter (its waits and the batch's end return). Each failure is logged once, by the thread that
// asks the batch about its jobs; the other jobs run and are taken as usual.
TEST(JobExecutor, AJobThatThrowsEndsFailedOnAThreadAndByItsWaiter)
{
    struct Case {
        const char* what;
        unsigned beside, full;
    };
    const int rounds = zftest::RoundsToRun(20);
    zftest::RoundDeadline deadline(10s);
    for (const Case c : {Case{"on a thread", 1, 2}, Case{"by its waiter", 0, 0}}) {
        SCOPED_TRACE(c.what);
        const zftest::LogWatch log;
        CJobExecutor executor(c.beside, c.full);
        for (int round = 0; round < rounds; ++round) {
            deadline.Begin(std::string(c.what) + ", round " + std::to_string(round));
            std::atomic<int> ran{0};
            {
                CJobBatch batch(executor, JobLane::BesideFrames, 2);
                batch.Add([&] { ++ran; });
                batch.Add([&] {
                    ++ran;
                    throw std::runtime_error("the picture broke");
                });
                batch.Add([&] {
                    ++ran;
                    throw 7;
                });
                batch.Add([&] { ++ran; });
                batch.Wait(1);
                EXPECT_TRUE(batch.Finished(1));
                std::multiset<size_t> taken;
                while (const auto job = batch.TakeFinished(true)) taken.insert(*job);
                EXPECT_EQ(taken, (std::multiset<size_t>{0, 1, 2, 3})) << "round " << round;
                for (size_t job = 0; job < 4; ++job) EXPECT_EQ(batch.Failed(job), job == 1 || job == 2) << job;
                EXPECT_EQ(ran, 4);
            }
            // A batch dropped while its job fails ends once that job has.
            {
                CJobBatch dropped(executor, JobLane::Full);
                dropped.Add([] { throw std::runtime_error("dropped while it broke"); });
                dropped.Add([] {});
            }
            deadline.End();
            if (HasFailure()) break;
        }
        EXPECT_EQ(log.Count("Error: a job failed (the picture broke)."), size_t(rounds));
        EXPECT_EQ(log.Count("Error: a job failed (unknown exception)."), size_t(rounds));
        EXPECT_LE(log.Count("Error: a job failed (dropped while it broke)."), size_t(rounds)) << "logged twice";
    }
}

// A thread that cannot be started is logged once for the executor, however many hand-overs try
// again in either lane: the waiters run the jobs meanwhile, and a thread starts once the system
// gives one.
TEST(JobExecutor, AThreadThatCannotBeStartedIsLoggedOnce)
{
    struct StartsBack {
        ~StartsBack() { CJobExecutor::FailThreadStarts(false); }
    } starts_back;
    const zftest::LogWatch log;
    CJobExecutor executor(1, 4);
    CJobExecutor::FailThreadStarts(true);
    for (int i = 0; i < 10; ++i) {
        CJobBatch batch(executor, i % 2 ? JobLane::Full : JobLane::BesideFrames, 2);
        std::thread::id ran;
        batch.Add([] {});
        batch.Wait(batch.Add([&] { ran = std::this_thread::get_id(); }));
        EXPECT_EQ(ran, std::this_thread::get_id()) << i;
    }
    EXPECT_EQ(executor.Threads(JobLane::BesideFrames), 0u);
    EXPECT_EQ(executor.Threads(JobLane::Full), 0u);
    EXPECT_EQ(log.Count("A job thread could not be started (Resource temporarily unavailable)."), 1u) << log.Text();

    CJobExecutor::FailThreadStarts(false);
    CJobBatch batch(executor, JobLane::Full);
    std::thread::id ran;
    batch.Wait(batch.Add([&] { ran = std::this_thread::get_id(); }));
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_EQ(executor.Threads(JobLane::Full), 1u);
    EXPECT_EQ(log.Count("A job thread could not be started"), 1u);
}

} // namespace
