// The report made of the automatic player's record (playthrough_checks.h): the levels with their time
// left, the epochs' prices against what the episodes paid, where the income came from, the promotions,
// the memory of the process, and the run's checks with what they judged. Runs at several paces make one
// report together (FormatPaces).
#pragma once

#include "playthrough_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace playthrough {

// The mean resident memory over the levels [from, to) of the run (clamped to its levels).
inline long MeanResidentKiB(const Run& run, size_t from, size_t to)
{
    // Clamping `to` keeps a window that runs past the last level from reading beyond the vector:
    // from 250 to 300 on a run of 280 levels averages the 30 rows 250 to 279.
    to = std::min(to, run.levels.size());
    // An empty or inverted window yields 0 instead of dividing by zero.
    if (from >= to) return 0;
    long sum = 0;
    for (size_t i = from; i < to; ++i) sum += run.levels[i].rss_kib;
    // The integer division drops any fraction of a KiB: three rows summing 10 KiB give a mean of
    // 3.
    return sum / long(to - from);
}

// A long run's memory: the mean over the hundred levels after the first hundred (by then the program
// has seen its levels and the allocator has settled) and over the last hundred.
struct SoakMemory {
    // Both means are in KiB and stay 0 unless measured is set.
    long settled_kib = 0, last_kib = 0;
    bool measured = false;
};
inline SoakMemory MeasureSoak(const Run& run)
{
    SoakMemory m;
    const size_t n = run.levels.size();
    // Below 300 levels the settled window (rows 100 to 199) and the last hundred would overlap or
    // be cut short, so nothing is measured and measured stays false.
    if (n < 300) return m;
    m.settled_kib = MeanResidentKiB(run, 100, 200);
    // n - 100 cannot wrap here, since n is at least 300.
    m.last_kib = MeanResidentKiB(run, n - 100, n);
    m.measured = true;
    return m;
}

// The sentence that says what the memory was measured on.
inline std::string MeasuredOn(const DisplayRow& d)
{
    // An empty driver name means nothing was recorded, and the other fields are then ignored.
    if (d.driver.empty()) return "Measured on: not recorded.";
    const auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    // The server is checked first, so an Xvfb run reads as a virtual X server whatever its driver.
    // Only a dummy driver without Xvfb reads as no display.
    const std::string display = d.server == "xvfb" ? "a virtual X server (Xvfb) of " + size(d.width, d.height)
                                : d.driver == "dummy" ? "no display (the driver pretends " + size(d.width, d.height) + ")"
                                                      : "a display of " + size(d.width, d.height);
    // Two sizes are printed: the display's width and height, then the game's own window size.
    return "Measured on: the " + d.driver + " video driver, " + display + ", the game " +
           (d.full ? "full screen" : "in a window") + " (" + size(d.window_width, d.window_height) + "), the " +
           d.renderer + " renderer.";
}

// What the player earned, episode by episode: each episode's first and last row of the run, and what it
// paid by resource type (the resources held at its end, those spent before and its last level's clock
// bonus, which is credited after the level's dialogs, less the same at its start).
struct Earnings {
    // rows_of maps an episode to the indices of its first and last row in run.levels. paid maps an
    // episode to what it paid, indexed by resource type 1 to 3, with slot 0 left at zero.
    std::map<int, std::pair<size_t, size_t>> rows_of;
    std::map<int, std::array<long, 4>> paid;
};
inline Earnings EarningsOf(const Run& run)
{
    Earnings out;
    // What the player had earned by each level's end: the resources held, those spent before, and the
    // level's clock bonus, which is credited after its dialogs.
    std::vector<std::array<long, 4>> spent_before(run.levels.size() + 2, std::array<long, 4>{});
    // Each purchase is added to every slot after its played index, so spent_before[k] totals the
    // buys with played below k. A buy with played 4 counts from slot 5 on, which earned_by reads
    // for row 4. The two extra slots keep i + 1 in range for the last row.
    for (const BuyRow& b : run.buys)
        for (size_t k = size_t(b.played) + 1; k < spent_before.size(); ++k)
            for (int t = 1; t <= 3; ++t) spent_before[k][size_t(t)] += b.price[t];
    // i == size_t(-1) stands for "before the first row". earned_by(first - 1) for an episode
    // starting at row 0 wraps to it and returns zeros.
    const auto earned_by = [&](size_t i) {   // through level i (0-based); before the first at i == size_t(-1)
        std::array<long, 4> e{};
        if (i == size_t(-1)) return e;
        const LevelRow& r = run.levels[i];
        for (int t = 1; t <= 3; ++t)
            e[size_t(t)] = r.resources[t] + spent_before[i + 1][size_t(t)] + (r.clock_type == t ? r.clock_bonus : 0);
        return e;
    };
    // Each episode's first and last row.
    std::map<int, std::pair<size_t, size_t>>& rows_of = out.rows_of;
    // Rows are scanned in order, so the first emplace fixes an episode's first row and later rows
    // only move its last. An episode seen in two separate stretches would span every row between
    // them.
    for (size_t i = 0; i < run.levels.size(); ++i) {
        auto [it, fresh] = rows_of.emplace(run.levels[i].episode, std::make_pair(i, i));
        if (!fresh) it->second.second = i;
    }
    const auto paid_in = [&](int episode) {
        std::array<long, 4> paid{};
        const auto it = rows_of.find(episode);
        if (it == rows_of.end()) return paid;
        // An episode's pay is what was earned through its last row less what was earned through
        // the row before its first. For example, 50 money held at the end, 30 spent, a clock bonus
        // of 10 in money, and 20 earned before the episode give 50 + 30 + 10 - 20 = 70.
        const std::array<long, 4> to = earned_by(it->second.second), from = earned_by(it->second.first - 1);
        for (int t = 1; t <= 3; ++t) paid[size_t(t)] = to[size_t(t)] - from[size_t(t)];
        return paid;
    };
    for (const auto& [episode, span] : rows_of) out.paid[episode] = paid_in(episode);
    return out;
}

// The epochs' table: each epoch's price against what its episode paid, where it was built against its
// window at the pace, and what was left over.
inline std::string FormatEpochs(const Run& run, int think_ms, const Earnings& earnings)
{
    std::ostringstream out;
    char row[400];
    // Only at the pace kFittedThinkMs does the table get the extra column for the last third.
    const bool fitted = think_ms == kFittedThinkMs;
    out << "## Epochs: prices against what the levels paid\n\n";
    out << "Each epoch is to be built no earlier than the middle of its own episode and no later than the first level "
           "of the next, the last one by the game's end; one epoch of a game may miss that window by up to two levels.";
    if (fitted)
        out << " At this pace the prices aim at the last third of each episode (first episode: after level 9 to 12; the "
               "others: after level 7 to 10), the last one before the game's last level: reported, not judged.";
    // When fitted, the header and the separator row each grow by one cell, matching the third
    // string appended to each row below.
    out << "\n\n| epoch | price money/staff/food | its episode paid | built after | its window (built after) | "
           "verdict | " << (fitted ? "the last third (reported) | " : "") << "left over |\n|---|---|---|---|---|---|"
        << (fitted ? "---|" : "") << "---|\n";
    // Prices are summed per epoch over all purchases. The table therefore lists only epochs with
    // at least one purchase, in ascending order.
    std::map<int, std::array<long, 4>> price;
    for (const BuyRow& b : run.buys)
        for (int t = 1; t <= 3; ++t) price[b.epoch][size_t(t)] += b.price[t];
    // Each epoch is placed twice: once against its own window, and once against the last third of
    // its episode.
    const std::vector<EpochPlace> places = PlaceEpochs(run), thirds = PlaceEpochs(run, Window::kLastThird);
    // levels_out is printed with " level" when it is 1 and " levels" otherwise.
    const auto verdict_of = [](const EpochPlace& p) {
        return p.early || p.late ? std::string(p.early ? "EARLY" : "LATE") + " by " + std::to_string(p.levels_out) +
                                       (p.levels_out == 1 ? " level" : " levels")
                                 : std::string("in its window");
    };
    for (const auto& [epoch, p] : price) {
        const auto found = earnings.paid.find(epoch);
        // The epoch's number is looked up as an episode number in paid. An epoch with no such
        // episode shows 0/0/0.
        const std::array<long, 4> paid = found == earnings.paid.end() ? std::array<long, 4>{} : found->second;
        std::string built = "not built", left, window, verdict = "not built", third;
        // If several rows match the epoch, the last one wins; the same holds for the two loops
        // below.
        for (const EpochRow& e : run.epochs)
            if (e.epoch == epoch) {
                std::snprintf(row, sizeof(row), "%ld/%ld/%ld", e.left[1], e.left[2], e.left[3]);
                left = row;
            }
        for (const EpochPlace& place : places)
            if (place.epoch == epoch) {
                // Episode and level are shown 1-based.
                std::snprintf(row, sizeof(row), "episode %d level %d", place.episode + 1, place.level + 1);
                built = row;
                verdict = verdict_of(place);
                window = WindowText(place);
            }
        for (const EpochPlace& place : thirds)
            if (place.epoch == epoch) third = WindowText(place) + ": " + (place.early || place.late ? OutsideByText(place) : "in it");
        // third carries its own trailing cell separator. When not fitted, clearing it drops the
        // whole column, and the "%s%s" pair prints only the left-over text.
        if (fitted) third += " | ";
        else third.clear();
        std::snprintf(row, sizeof(row), "| %d | %ld/%ld/%ld | %ld/%ld/%ld | %s | %s | %s | %s%s |\n", epoch + 1, p[1], p[2],
                      p[3], paid[1], paid[2], paid[3], built.c_str(), window.c_str(), verdict.c_str(), third.c_str(),
                      left.c_str());
        out << row;
    }
    return out.str();
}

inline std::string FormatReport(const Run& run, int think_ms)
{
    std::ostringstream out;
    char row[256];
    // Seconds used on the clocks: clock less time left, summed over every row.
    long seconds = 0;
    for (const LevelRow& r : run.levels) seconds += r.clock - r.time_left;
    // The last row is copied, or a default row is used for an empty run, so that the score line
    // and memory line below still print.
    const LevelRow last = run.levels.empty() ? LevelRow{} : run.levels.back();
    out << "# The automatic player's run\n\n";
    std::snprintf(row, sizeof(row), "%d ms", think_ms);
    out << "Made by `tools/playthrough`: the whole program from a new player's first start, every level played at a\n"
           "casual pace (a pause of " << row << " once the field is at rest before each chain, the chain picked at random\n"
           "among those the field's move analysis finds that work on the tiles left, a bonus fired once it is fully\n"
           "charged), the bonus level taken that a promotion offers, everything the shop offers bought as soon as it\n"
           "can be paid, the next epoch opened in the selector.\n\n";
    std::snprintf(row, sizeof(row), "- levels won: %zu (%ld minutes on the ordinary levels' clocks); games won: %d; bonuses fired: %d\n",
                  run.levels.size(), seconds / 60, run.games_won, run.bonuses_fired);
    out << row;
    // The title is stored 0-based and shown 1-based.
    std::snprintf(row, sizeof(row), "- final score %ld, title %ld\n", last.score, last.title + 1);
    out << row;
    // One game is judged as a whole game (GameFailures); a soak through several by its own failures.
    const bool one_game = run.games_won <= 1;
    std::string result = one_game ? "" : run.failure;
    if (one_game)
        for (const std::string& m : GameFailures(run, think_ms)) result += (result.empty() ? "" : "; ") + m;
    const std::vector<std::string> shortfalls = PaceShortfalls(run);
    out << "- result: " << (result.empty() ? "passed" : "FAILED: " + result) << ". Judged: "
        << (one_game ? JudgedText(think_ms) : std::string("the run's own failures (a soak of several games)")) << ".\n";
    if (one_game && think_ms == kFittedThinkMs) out << "- the last third of each episode (reported, not judged): " << LastThirdText(run) << "\n";
    // This default sentence stands only when PaceShortfalls finds nothing; otherwise it is
    // replaced by the listed shortfalls.
    std::string pace = "every level ended within its clock range (first episode: 25 to 70 % of the clock left, "
                       "on the first life; later: 10 to 60 %)";
    if (!shortfalls.empty()) {
        pace = OutsideText(run) + "; outside the clock ranges (first episode 25 to 70 %, later 10 to 60 %):";
        for (const std::string& s : shortfalls) pace += " " + s + ";";
    }
    out << "- pace: " << pace << "\n\n";

    // The earnings are computed once and feed both the epoch table and the income table.
    const Earnings earnings = EarningsOf(run);
    const auto& rows_of = earnings.rows_of;
    const auto paid_in = [&earnings](int episode) {
        const auto it = earnings.paid.find(episode);
        return it == earnings.paid.end() ? std::array<long, 4>{} : it->second;
    };
    out << FormatEpochs(run, think_ms, earnings);
    out << "\n## Income: chains, level rewards and the clock bonus\n\n";
    out << "What each episode paid (money, staff and food together): the chains' resources, the level rewards (the\n"
           "citizens' gifts each level, the promotions' resources, a bonus level's moves) and the clock bonus (the\n"
           "seconds left times `bonus_res_multiplier` and the level's share, paid in the resource held least).\n\n";
    out << "| episode | paid money/staff/food | chains | level rewards | clock bonus |\n|---|---|---|---|---|\n";
    long all[4] = {};
    for (const auto& [episode, span] : rows_of) {
        const std::array<long, 4> paid = paid_in(episode);
        long chains = 0, clock = 0;
        // span is inclusive, so its last row is counted too.
        for (size_t i = span.first; i <= span.second; ++i) {
            const LevelRow& r = run.levels[i];
            chains += r.chains[1] + r.chains[2] + r.chains[3];
            clock += r.clock_bonus;
        }
        const long total = paid[1] + paid[2] + paid[3];
        // Rewards are not counted directly; they are what remains after chains and the clock
        // bonus. A total of 100 with chains of 60 and a clock bonus of 15 leaves rewards of 25.
        const long rewards = total - chains - clock;
        all[0] += total;
        all[1] += chains;
        all[2] += rewards;
        all[3] += clock;
        // Shares are percentages rounded down, and 0 for an episode that paid nothing. The three
        // columns may therefore sum to less than 100.
        const auto share = [total](long part) { return total > 0 ? 100 * part / total : 0; };
        std::snprintf(row, sizeof(row), "| %d | %ld/%ld/%ld | %ld (%ld %%) | %ld (%ld %%) | %ld (%ld %%) |\n", episode + 1,
                      paid[1], paid[2], paid[3], chains, share(chains), rewards, share(rewards), clock, share(clock));
        out << row;
    }
    // The totals row is skipped when nothing was paid, which avoids dividing by zero in its
    // percentages.
    if (all[0] > 0) {
        std::snprintf(row, sizeof(row), "| all | %ld | %ld (%ld %%) | %ld (%ld %%) | %ld (%ld %%) |\n", all[0], all[1],
                      100 * all[1] / all[0], all[2], 100 * all[2] / all[0], all[3], 100 * all[3] / all[0]);
        out << row;
    }

    out << "\n## Promotions\n\n";
    // Starting from title 0, a line is printed at each row whose title differs from the one
    // before. A run that never leaves the first title prints no line.
    long title = 0;
    for (size_t i = 0; i < run.levels.size(); ++i)
        if (run.levels[i].title != title) {
            title = run.levels[i].title;
            std::snprintf(row, sizeof(row), "- title %ld after level %zu (episode %d), score %ld\n", title + 1, i + 1,
                          run.levels[i].episode + 1, run.levels[i].score);
            out << row;
        }

    out << "\n## Levels\n\n";
    out << "| # | episode | level | time left / clock (s) | left | clock bonus | score | money/staff/food held | "
           "lives lost | resident memory (MiB) |\n"
           "|---|---|---|---|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < run.levels.size(); ++i) {
        const LevelRow& r = run.levels[i];
        // Bonus rows are played on moves, so they show no clock and no share left.
        const std::string clock = r.bonus ? "bonus (moves)" : std::to_string(r.time_left) + " / " + std::to_string(r.clock);
        const std::string share = r.bonus ? "" : std::to_string(ShareLeft(r)) + " %";
        // The level is prefixed B for a bonus level and L otherwise. Resident memory is converted
        // from KiB to MiB with one decimal.
        std::snprintf(row, sizeof(row), "| %zu | %d | %s%d | %s | %s | %ld | %ld | %ld/%ld/%ld | %ld | %.1f |\n", i + 1,
                      r.episode + 1, r.bonus ? "B" : "L", r.level + 1, clock.c_str(), share.c_str(), r.clock_bonus, r.score_gained,
                      r.resources[1], r.resources[2], r.resources[3], r.deaths, double(r.rss_kib) / 1024.0);
        out << row;
    }

    out << "\n## Memory\n\n";
    out << MeasuredOn(run.display) << "\n\n";
    if (!run.levels.empty()) {
        // least starts at the first row instead of 0, so that std::min can find the real least.
        long peak = 0, least = run.levels.front().rss_kib;
        for (const LevelRow& r : run.levels) {
            peak = std::max(peak, r.rss_kib);
            least = std::min(least, r.rss_kib);
        }
        // Index 9 is the tenth level; a shorter run falls back to its last row, so 5 levels give
        // index 4.
        const size_t settled = std::min<size_t>(9, run.levels.size() - 1);
        std::snprintf(row, sizeof(row),
                      "Resident memory of the process: %ld KiB after the first level, %ld KiB after level %zu, %ld KiB "
                      "after the last (level %zu), at most %ld KiB.\n",
                      run.levels.front().rss_kib, run.levels[settled].rss_kib, settled + 1, last.rss_kib,
                      run.levels.size(), peak);
        out << row;
        std::snprintf(row, sizeof(row), "Spread over the levels (most less least): %ld KiB.\n", peak - least);
        out << row;
        // The rise is measured from the first level, not from the least. It is compared with 10
        // MiB, which is 10240 KiB.
        const long rise = peak - run.levels.front().rss_kib;
        std::snprintf(row, sizeof(row), "Most above the first level: %ld KiB (%s 10 MiB).\n", rise,
                      rise <= 10 * 1024 ? "within" : "beyond");
        out << row;
        // Only runs of 300 levels or more print the soak means.
        if (const SoakMemory m = MeasureSoak(run); m.measured) {
            std::snprintf(row, sizeof(row),
                          "\nMean over levels 101 to 200: %ld KiB; over the last hundred levels: %ld KiB (%+ld KiB).\n",
                          m.settled_kib, m.last_kib, m.last_kib - m.settled_kib);
            out << row;
        }
        if (!run.scene_peak_kib.empty()) {
            out << "\n| scene | most resident memory seen (MiB) | longest entry (ms, last frame before to first frame in) |\n"
                   "|---|---|---|\n";
            for (const auto& [alias, kib] : run.scene_peak_kib) {
                const auto entry = run.slowest_entry_ms.find(alias);
                // A scene with no recorded entry time gets an empty cell.
                const std::string ms = entry == run.slowest_entry_ms.end() ? "" : std::to_string(entry->second);
                std::snprintf(row, sizeof(row), "| %s | %.1f | %s |\n", alias.c_str(), double(kib) / 1024.0, ms.c_str());
                out << row;
            }
        }
        out << "\n| levels | mean resident memory (KiB) |\n|---|---|\n";
        // Levels are averaged in blocks of 50, and the last block may be shorter. With 120 levels
        // the blocks are 1 to 50, 51 to 100 and 101 to 120, the last clamped by MeanResidentKiB.
        for (size_t from = 0; from < run.levels.size(); from += 50) {
            std::snprintf(row, sizeof(row), "| %zu to %zu | %ld |\n", from + 1, std::min(from + 50, run.levels.size()),
                          MeanResidentKiB(run, from, from + 50));
            out << row;
        }
    }
    return out.str();
}

// What the player held at the game's end: left over after the last epoch's purchase, or, with the city
// unfinished, after the last level and its clock bonus. By resource type.
inline std::array<long, 4> LeftAtEnd(const Run& run)
{
    std::array<long, 4> left{};
    // The last epoch's number is taken as the number of episodes less one.
    const int last_epoch = int(run.episode_levels.size()) - 1;
    // If the last epoch was bought, what was left after that purchase is what the player held at
    // the end.
    for (const EpochRow& e : run.epochs)
        if (e.epoch == last_epoch) {
            for (int t = 1; t <= 3; ++t) left[size_t(t)] = e.left[t];
            return left;
        }
    // An empty run with no last-epoch purchase holds nothing.
    if (run.levels.empty()) return left;
    const LevelRow& r = run.levels.back();
    // Otherwise the end is the last row's held resources, plus its clock bonus in the type it was
    // paid in.
    for (int t = 1; t <= 3; ++t) left[size_t(t)] = r.resources[t] + (r.clock_type == t ? r.clock_bonus : 0);
    return left;
}

// The report of whole games at several paces: per pace, when each epoch was built, what was left at the
// end, the game won or not and the levels outside their clock range against the clock table; each
// pace's epoch table; then the run at the fitted pace in full.
inline std::string FormatPaces(const std::vector<PaceRun>& paces)
{
    std::ostringstream out;
    char row[400];
    out << "# The automatic player's runs at three paces\n\n";
    out << "Made by `tools/playthrough`: the whole program from a new player's first start to the game's end, once at\n"
           "each casual pace (the pause once the field is at rest before each chain), the chain picked at random among\n"
           "those the field's move analysis finds that work on the tiles left, a bonus fired once it is fully charged,\n"
           "the bonus level taken that a promotion offers, everything the shop offers bought as soon as it can be\n"
           "paid. Every game is to be won with the city finished, each epoch built no earlier than the middle of its\n"
           "own episode and no later than the first level of the next (a deal of the fields moves a game's money by\n"
           "about a tenth: one epoch of a game may miss that window by up to two levels); at " << kFittedThinkMs
        << " ms, the pace the\n"
           "clocks and prices are fitted at, no more levels outside their clock range than the clock table\n"
           "(`clocks.md`) predicts plus two standard deviations. The last third of each episode, where the prices put\n"
           "the epochs at " << kFittedThinkMs << " ms, is reported, not judged.\n\n";
    const std::vector<std::string> failures = PacesFailures(paces);
    std::string result;
    // The first failure is prefixed "FAILED: " and the rest are joined with "; ".
    for (const std::string& f : failures) result += (result.empty() ? "FAILED: " : "; ") + f;
    out << "- result: " << (result.empty() ? "passed" : result) << ". Judged: at every pace, " << JudgedText(0) << "; at " << kFittedThinkMs
        << " ms, no more levels outside their clock range than the clock table predicts plus two standard deviations.\n";
    for (const PaceRun& p : paces)
        if (p.think_ms == kFittedThinkMs)
            out << "- at " << kFittedThinkMs << " ms, the last third of each episode (reported, not judged): "
                << LastThirdText(p.run) << "\n";
    out << "\n";
    out << "| pace | game won | built after: epoch 1 / 2 / 3 / 4 / 5 / 6 / 7 | left at the end money/staff/food | "
           "levels outside their clock range | the clock table predicts |\n|---|---|---|---|---|---|\n";
    for (const PaceRun& p : paces) {
        std::string built;
        const std::vector<EpochPlace> places = PlaceEpochs(p.run);
        // Each epoch, up to the number of episodes, gets one cell, and the cells are joined with "
        // / ".
        for (int epoch = 0; epoch < int(p.run.episode_levels.size()); ++epoch) {
            std::string at = "not built";
            for (const EpochPlace& place : places)
                if (place.epoch == epoch)
                    at = "E" + std::to_string(place.episode + 1) + " L" + std::to_string(place.level + 1) +
                         (place.early ? " EARLY" : place.late ? " LATE" : "");
            built += (built.empty() ? "" : " / ") + at;
        }
        const std::array<long, 4> left = LeftAtEnd(p.run);
        std::string predicted = "no table";
        // Without a clock table that was read, the column says "no table".
        if (p.run.clocks.read) {
            std::snprintf(row, sizeof(row), "%.1f", p.run.clocks.outside);
            predicted = row;
            if (p.think_ms == kFittedThinkMs) {
                // The allowed count is the prediction plus the margin, rounded down: 3.4 plus 2.1
                // allows 5.
                std::snprintf(row, sizeof(row), " (at most %.0f allowed)",
                              std::floor(p.run.clocks.outside + OutsideMargin(p.run.clocks)));
                predicted += row;
            }
        }
        // A pace counts as won when at least one game was won.
        std::snprintf(row, sizeof(row), "| %d ms | %s | %s | %ld/%ld/%ld | %zu | %s |\n", p.think_ms,
                      p.run.games_won > 0 ? "yes" : "no", built.c_str(), left[1], left[2], left[3],
                      PaceShortfalls(p.run).size(), predicted.c_str());
        out << row;
    }
    for (const PaceRun& p : paces) {
        std::string epochs = FormatEpochs(p.run, p.think_ms, EarningsOf(p.run));
        // Only the first line, the epochs heading, is replaced with one naming the pace; the table
        // below it is kept.
        epochs.replace(0, epochs.find('\n'), "## Epochs at " + std::to_string(p.think_ms) + " ms");
        out << "\n" << epochs;
    }
    for (const PaceRun& p : paces) {
        if (p.think_ms != kFittedThinkMs) continue;
        // Its own report, one heading level down.
        std::string full = FormatReport(p.run, p.think_ms);
        // Each "\n## " becomes "\n### ". The search resumes at at + 4, past the inserted '#', and
        // the top "# " heading has no newline before it, so it is untouched.
        for (size_t at = full.find("\n## "); at != std::string::npos; at = full.find("\n## ", at + 4)) full.insert(at + 1, "#");
        // The top heading is replaced with a second-level heading that names the pace.
        full.replace(0, full.find('\n'), "## The run at " + std::to_string(p.think_ms) + " ms in full");
        out << "\n" << full;
    }
    return out.str();
}

} // namespace playthrough
