// Rounds of a test that could hang, each with a deadline: a round that does not end in time fails the
// test program at once (a thread stuck in a wait cannot be taken back, so the program ends there, its
// message on standard error) instead of hanging it. The count of rounds is the test's own unless
// ZF_JOBS_ROUNDS gives another (a long run: ZF_JOBS_ROUNDS=1000).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace zftest {

// The rounds to run: ZF_JOBS_ROUNDS when set, else `usual`.
inline int RoundsToRun(int usual)
{
    const char* text = std::getenv("ZF_JOBS_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : usual;
}

class RoundDeadline {
public:
    explicit RoundDeadline(std::chrono::seconds limit) : _limit(limit), _watch([this] { Watch(); }) {}
    ~RoundDeadline()
    {
        {
            const std::lock_guard lock(_mutex);
            _over = true;
        }
        _changed.notify_all();
        _watch.join();
    }
    RoundDeadline(const RoundDeadline&) = delete;
    RoundDeadline& operator=(const RoundDeadline&) = delete;

    // A round begins (the one before has ended): `what` names it in the failure.
    void Begin(std::string what)
    {
        {
            const std::lock_guard lock(_mutex);
            _what = std::move(what);
            _due = std::chrono::steady_clock::now() + _limit;
            ++_round;
        }
        _changed.notify_all();
    }
    // The round ended in time.
    void End()
    {
        {
            const std::lock_guard lock(_mutex);
            _what.clear();
            ++_round;
        }
        _changed.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock lock(_mutex);
        while (!_over) {
            if (_what.empty()) {
                _changed.wait(lock);
                continue;
            }
            const unsigned round = _round;
            if (!_changed.wait_until(lock, _due, [&] { return _over || _round != round; })) {
                std::fprintf(stderr, "FAILED: %s did not end within %lld s\n", _what.c_str(),
                             static_cast<long long>(_limit.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    const std::chrono::seconds _limit;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _what;
    std::chrono::steady_clock::time_point _due;
    unsigned _round = 0;
    bool _over = false;
    std::thread _watch;   // last: starts once the rest is there
};

} // namespace zftest
