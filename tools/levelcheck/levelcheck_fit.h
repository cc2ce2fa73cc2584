// The clock a level gets from its casual runs (zf-levelcheck --fit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the clock of an ordinary level is to do for the casual player: the share of the clock (percent) a run
// should leave (least to most), the share nearly every run must keep (keep), and how many runs in a thousand
// must keep it (need).
// The clock must also pass the level check itself: of the first check_runs runs (its seeds), check_need keep
// check_keep percent, and their median lies within least..most.
struct ClockAim {
    int least = 10, most = 60;
    int keep = 10;
    int need_per_mille = 950;
    int check_runs = 20, check_need = 19, check_keep = 10;
};

struct ClockFit {
    int clock = 0;            // seconds; 0 when no clock meets the aim
    int in_range = 0;         // runs whose share left lies within least..most
    int keeping = 0;          // runs that keep the share the aim asks of nearly all
    int median_share = 0;     // the median run's share left
};

// The clock, in steps of ten seconds, that the most runs finish within the aim's range of shares, among the
// clocks that let the median run land within it and nearly every run keep its share, and that pass the level
// check; the shortest of equals. The runs' play times are in seconds, measured with no clock, in seed order.
ClockFit FitClock(const std::vector<uint32_t>& seconds, const ClockAim& aim);

// The share of a clock (percent) a run of that many seconds leaves, 0 when it ran out.
int ShareLeft(uint32_t seconds, int clock);
