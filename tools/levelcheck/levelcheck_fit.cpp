/*
 * Picks a clock for a level from its unclocked play times. FitClock tries clocks in ten-second
 * steps and drops any whose median share left or count of runs keeping a share misses the aim,
 * first over all runs and then over the first check_runs. Of the clocks left, it keeps the one
 * with the most runs inside least..most. ShareLeft is the measure the other functions share.
 */
#include "levelcheck_fit.h"

#include <algorithm>

int ShareLeft(uint32_t seconds, int clock)
{
    if (clock <= 0 || int64_t(seconds) >= clock) return 0;
    // Truncates toward zero: 45 s on a 60 s clock leaves 100 * 15 / 60 = 25.
    return int(100 * (int64_t(clock) - int64_t(seconds)) / clock);
}

namespace {

// The median share of the clock the runs leave, as the level check takes it (the upper one of an even count).
int MedianShare(const std::vector<uint32_t>& seconds, int clock)
{
    std::vector<int> shares;
    for (uint32_t s : seconds) shares.push_back(ShareLeft(s, clock));
    std::sort(shares.begin(), shares.end());
    return shares[shares.size() / 2];
}

int Keeping(const std::vector<uint32_t>& seconds, int clock, int keep)
{
    return int(std::count_if(seconds.begin(), seconds.end(), [&](uint32_t s) { return ShareLeft(s, clock) >= keep; }));
}

} // namespace

ClockFit FitClock(const std::vector<uint32_t>& seconds, const ClockAim& aim)
{
    ClockFit best;
    // No runs give clock 0, the "no fit" result.
    if (seconds.empty()) return best;
    const std::vector<uint32_t> checked(seconds.begin(),
                                        seconds.begin() + std::min<std::ptrdiff_t>(aim.check_runs, std::ssize(seconds)));
    const int64_t n = std::ssize(seconds);
    // No clock beyond the one at which even the slowest run leaves the most wanted share is worth trying.
    const int64_t longest = int64_t(*std::max_element(seconds.begin(), seconds.end())) * 100 /
                            std::max(1, 100 - aim.most) + 10;
    // Slowest run 90 s with most 60 gives 90 * 100 / 40 + 10 = 235, so clocks 10 to 230 are tried.
    for (int64_t c = 10; c <= longest; c += 10) {
        const int clock = int(c);
        const int median_share = MedianShare(seconds, clock);
        if (median_share < aim.least || median_share > aim.most) continue;
        const int keeping = Keeping(seconds, clock, aim.keep);
        // Kept as integers: 950 per mille of 20 runs needs 19 keepers.
        if (int64_t(keeping) * 1000 < int64_t(aim.need_per_mille) * n) continue;
        const int checked_median = MedianShare(checked, clock);
        if (checked_median < aim.least || checked_median > aim.most) continue;
        // Fewer checked runs than check_need lower the need to their count.
        if (Keeping(checked, clock, aim.check_keep) < std::min<int>(aim.check_need, std::ssize(checked))) continue;
        const int in_range = int(std::count_if(seconds.begin(), seconds.end(), [&](uint32_t s) {
            const int share = ShareLeft(s, clock);
            return share >= aim.least && share <= aim.most;
        }));
        // The strict comparison keeps the shorter of equal clocks. The zero test takes the first
        // passing clock even when no run lands in range.
        if (in_range > best.in_range || best.clock == 0) best = {clock, in_range, keeping, median_share};
    }
    return best;
}
