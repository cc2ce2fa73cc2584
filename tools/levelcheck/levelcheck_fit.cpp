#include "levelcheck_fit.h"

#include <algorithm>

int ShareLeft(uint32_t seconds, int clock)
{
    if (clock <= 0 || int64_t(seconds) >= clock) return 0;
    return int(100 * (int64_t(clock) - int64_t(seconds)) / clock);
}

ClockFit FitClock(const std::vector<uint32_t>& seconds, const ClockAim& aim)
{
    ClockFit best;
    if (seconds.empty()) return best;
    std::vector<uint32_t> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const uint32_t median = sorted[sorted.size() / 2];
    const int64_t n = int64_t(sorted.size());
    // No clock beyond the one at which even the slowest run leaves the most wanted share is worth trying.
    const int64_t longest = int64_t(sorted.back()) * 100 / std::max(1, 100 - aim.most) + 10;
    for (int64_t clock = 10; clock <= longest; clock += 10) {
        const int median_share = ShareLeft(median, int(clock));
        if (median_share < aim.least || median_share > aim.most) continue;
        int in_range = 0, keeping = 0;
        for (uint32_t s : sorted) {
            const int share = ShareLeft(s, int(clock));
            if (share >= aim.least && share <= aim.most) ++in_range;
            if (share >= aim.keep) ++keeping;
        }
        if (int64_t(keeping) * 1000 < int64_t(aim.need_per_mille) * n) continue;
        if (in_range > best.in_range || best.clock == 0) best = {int(clock), in_range, keeping, median_share};
    }
    return best;
}
