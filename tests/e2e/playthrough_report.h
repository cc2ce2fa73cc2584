// The automatic player's record of a run, line by line as it played ("level", "bonus" with its "gain",
// "buy", "epoch", "shot", "won", "fail"), and the report made of it: the levels with their time left, the
// epochs' prices against what the episodes paid, where the income came from, the promotions and the
// memory of the process; and the run's checks: each epoch built in the last third of its own episode,
// each level's clock left within the casual player's range.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace playthrough {

struct LevelRow {
    bool bonus = false;
    int episode = 0, level = 0;
    long time_left = 0, clock = 0, score_gained = 0, score = 0;   // clock: the level's seconds (0 for a bonus level)
    long resources[4] = {};   // by resource type: 1 money, 2 staff, 3 food
    long title = 0, deaths = 0, lives = 0, rss_kib = 0;
    // What the level paid through its chains, by resource type, and its clock bonus (credited after the
    // level's dialogs, so not yet in `resources`).
    long chains[4] = {};
    long clock_type = 0, clock_bonus = 0;
};
struct BuyRow {
    int epoch = 0, played = 0, id = 0, upgrade = 0;
    long price[4] = {};
};
struct EpochRow {
    int epoch = 0, played = 0;
    long left[4] = {};
};
// What the run's memory was measured on ("display" in the record): the video driver, the X server the
// run started ("xvfb", or "none"), the display's size, the window's, full screen or not, the renderer.
struct DisplayRow {
    std::string driver, server, renderer;
    int width = 0, height = 0, window_width = 0, window_height = 0;
    bool full = false;
};
struct Run {
    DisplayRow display;   // driver empty: not in the record
    std::vector<LevelRow> levels;
    std::vector<BuyRow> buys;
    std::vector<EpochRow> epochs;
    std::vector<std::string> shots;   // the screenshots' names in the order they were taken
    std::map<std::string, long> scene_peak_kib;   // the most resident memory seen in each scene
    std::map<std::string, long> slowest_entry_ms;   // the longest real time from a scene's last frame to the next's first
    int games_won = 0;
    int bonuses_fired = 0;
    std::string failure;
    std::vector<int> episode_levels;   // the ordinary levels of each episode, from the episode list
};

// The seconds an ordinary level's clock starts with, from its file (0 when it cannot be read).
inline long LevelSeconds(const std::string& data_dir, int episode, int level)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/Levels/E%02d/L%02d.xml", episode + 1, level + 1);
    std::ifstream in(data_dir + path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const size_t state = s.find("<State ");
    const size_t at = s.find(" pos=\"", state == std::string::npos ? 0 : state);
    return state == std::string::npos || at == std::string::npos ? 0 : std::atol(s.c_str() + at + 6);
}

// The number of ordinary levels of each episode, from Settings/Episodes.xml.
inline std::vector<int> EpisodeLevelCounts(const std::string& data_dir)
{
    std::ifstream in(data_dir + "/Settings/Episodes.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::vector<int> counts;
    for (size_t at = s.find("<Episode "); at != std::string::npos; at = s.find("<Episode ", at + 1)) {
        const size_t end = s.find("</Episode>", at);
        int n = 0;
        for (size_t l = s.find("<Level ", at); l != std::string::npos && l < end; l = s.find("<Level ", l + 1)) ++n;
        counts.push_back(n);
    }
    return counts;
}

// The levels played through the end of the episode (counted from 0), in the run's order.
inline int LevelsThroughEpisode(const Run& run, int episode)
{
    return int(std::count_if(run.levels.begin(), run.levels.end(),
                             [episode](const LevelRow& r) { return r.episode <= episode; }));
}

// The share of its clock (percent) an ordinary level had left when it was won.
inline long ShareLeft(const LevelRow& r) { return r.clock > 0 ? 100 * r.time_left / r.clock : 0; }

// The share of the clock a casual player should have left at the end of an ordinary level: the first
// episode leaves a new player room (a quarter to 70 %), the later ones press harder (10 to 60 %). A clock
// that leaves more is no pressure; one that leaves less is unfair.
struct ClockRange {
    long least, most;
};
inline ClockRange ClockRangeOf(int episode) { return episode == 0 ? ClockRange{25, 70} : ClockRange{10, 60}; }

// The ordinary levels that a casual player ends outside its clock range (ClockRangeOf), or in the first
// episode with a life lost.
inline std::vector<std::string> PaceShortfalls(const Run& run)
{
    std::vector<std::string> out;
    for (const LevelRow& r : run.levels) {
        if (r.bonus) continue;
        const ClockRange range = ClockRangeOf(r.episode);
        std::string what;
        if (r.episode == 0 && r.deaths > 0) what = std::to_string(r.deaths) + " lives lost";
        else if (ShareLeft(r) < range.least || ShareLeft(r) > range.most)
            what = std::to_string(ShareLeft(r)) + " % of the clock left, " + std::to_string(range.least) + " to " +
                   std::to_string(range.most) + " % wanted";
        if (!what.empty())
            out.push_back("episode " + std::to_string(r.episode + 1) + " level " + std::to_string(r.level + 1) + ": " + what);
    }
    return out;
}

// Where an epoch was built against its own episode: the ordinary level after which it was built (the
// last one won before it; a bonus level played after it does not move it), and the first level of the
// episode's last third (its last ceil(n/3) levels).
struct EpochPlace {
    int epoch = 0;
    int episode = -1, level = -1;   // where it was built, counted from 0 (-1: before any level)
    int window_first = 0;           // the first level of its own episode's last third, counted from 0
    int episode_levels = 0;
    bool early = false, late = false;
};
inline int LastThirdStart(int levels) { return levels - (levels + 2) / 3; }
inline std::vector<EpochPlace> PlaceEpochs(const Run& run)
{
    std::vector<EpochPlace> out;
    for (const EpochRow& e : run.epochs) {
        if (e.played > int(run.levels.size())) continue;
        EpochPlace p;
        p.epoch = e.epoch;
        for (int i = e.played - 1; i >= 0; --i)
            if (!run.levels[size_t(i)].bonus) {
                p.episode = run.levels[size_t(i)].episode;
                p.level = run.levels[size_t(i)].level;
                break;
            }
        p.episode_levels = e.epoch < int(run.episode_levels.size()) ? run.episode_levels[size_t(e.epoch)] : 0;
        p.window_first = LastThirdStart(p.episode_levels);
        p.late = p.episode > e.epoch;
        p.early = p.episode < e.epoch || (p.episode == e.epoch && p.level < p.window_first);
        out.push_back(p);
    }
    return out;
}

// The epochs of a single game built after the end of their episode.
inline std::vector<int> LateEpochs(const Run& run)
{
    std::vector<int> late;
    for (const EpochPlace& p : PlaceEpochs(run))
        if (p.late) late.push_back(p.epoch);
    return late;
}

// The epochs of a single game built outside the last third of their own episode, each with the reason.
inline std::vector<std::string> MisplacedEpochs(const Run& run)
{
    std::vector<std::string> out;
    for (const EpochPlace& p : PlaceEpochs(run)) {
        if (!p.early && !p.late) continue;
        char text[200];
        std::snprintf(text, sizeof(text), "epoch %d built after episode %d level %d, %s its episode's last third "
                      "(episode %d levels %d to %d)", p.epoch + 1, p.episode + 1, p.level + 1,
                      p.early ? "before" : "after", p.epoch + 1, p.window_first + 1, p.episode_levels);
        out.push_back(text);
    }
    return out;
}

inline Run ReadRun(const std::string& text, const std::string& data_dir)
{
    Run run;
    run.episode_levels = EpisodeLevelCounts(data_dir);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "fail") {
            words >> std::ws;
            std::getline(words, run.failure);
            if (run.failure.empty()) run.failure = "failed";
        } else if (key == "level" || key == "bonus") {
            LevelRow r;
            r.bonus = key == "bonus";
            words >> r.episode >> r.level >> r.time_left >> r.score_gained >> r.score >> r.resources[1] >>
                r.resources[2] >> r.resources[3] >> r.title >> r.deaths >> r.lives >> r.rss_kib;
            if (!r.bonus) r.clock = LevelSeconds(data_dir, r.episode, r.level);
            run.levels.push_back(r);
        } else if (key == "gain" && !run.levels.empty()) {
            LevelRow& r = run.levels.back();
            words >> r.chains[1] >> r.chains[2] >> r.chains[3] >> r.clock_type >> r.clock_bonus;
        } else if (key == "buy") {
            BuyRow b;
            words >> b.epoch >> b.played >> b.id >> b.upgrade >> b.price[1] >> b.price[2] >> b.price[3];
            run.buys.push_back(b);
        } else if (key == "epoch") {
            EpochRow e;
            words >> e.epoch >> e.played >> e.left[1] >> e.left[2] >> e.left[3];
            run.epochs.push_back(e);
        } else if (key == "shot") {
            std::string name;
            words >> name;
            run.shots.push_back(name);
        } else if (key == "scene") {
            std::string alias;
            long kib = 0;
            words >> alias >> kib;
            long& peak = run.scene_peak_kib[alias];
            peak = std::max(peak, kib);
        } else if (key == "enter") {
            std::string alias;
            long ms = 0;
            words >> alias >> ms;
            long& slowest = run.slowest_entry_ms[alias];
            slowest = std::max(slowest, ms);
        } else if (key == "display") {
            DisplayRow& d = run.display;
            std::string mode;
            words >> d.driver >> d.server >> d.width >> d.height >> d.window_width >> d.window_height >> mode >> d.renderer;
            d.full = mode == "full";
        } else if (key == "won") {
            ++run.games_won;
        } else if (key == "fire") {
            ++run.bonuses_fired;
        }
    }
    return run;
}

// think_ms: the player's pause before each chain.
// The mean resident memory over the levels [from, to) of the run (clamped to its levels).
inline long MeanResidentKiB(const Run& run, size_t from, size_t to)
{
    to = std::min(to, run.levels.size());
    if (from >= to) return 0;
    long sum = 0;
    for (size_t i = from; i < to; ++i) sum += run.levels[i].rss_kib;
    return sum / long(to - from);
}

// A long run's memory: the mean over the hundred levels after the first hundred (by then the program
// has seen its levels and the allocator has settled) and over the last hundred.
struct SoakMemory {
    long settled_kib = 0, last_kib = 0;
    bool measured = false;
};
inline SoakMemory MeasureSoak(const Run& run)
{
    SoakMemory m;
    const size_t n = run.levels.size();
    if (n < 300) return m;
    m.settled_kib = MeanResidentKiB(run, 100, 200);
    m.last_kib = MeanResidentKiB(run, n - 100, n);
    m.measured = true;
    return m;
}

// The sentence that says what the memory was measured on.
inline std::string MeasuredOn(const DisplayRow& d)
{
    if (d.driver.empty()) return "Measured on: not recorded.";
    const auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    const std::string display = d.server == "xvfb" ? "a virtual X server (Xvfb) of " + size(d.width, d.height)
                                : d.driver == "dummy" ? "no display (the driver pretends " + size(d.width, d.height) + ")"
                                                      : "a display of " + size(d.width, d.height);
    return "Measured on: the " + d.driver + " video driver, " + display + ", the game " +
           (d.full ? "full screen" : "in a window") + " (" + size(d.window_width, d.window_height) + "), the " +
           d.renderer + " renderer.";
}

inline std::string FormatReport(const Run& run, int think_ms)
{
    std::ostringstream out;
    char row[256];
    long seconds = 0;
    for (const LevelRow& r : run.levels) seconds += r.clock - r.time_left;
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
    std::snprintf(row, sizeof(row), "- final score %ld, title %ld\n", last.score, last.title + 1);
    out << row;
    std::string result = run.failure;
    const std::vector<std::string> shortfalls = PaceShortfalls(run);
    if (run.games_won <= 1) {   // one game: its epochs against its episodes
        for (const std::string& m : MisplacedEpochs(run)) result += (result.empty() ? "" : "; ") + m;
        if (!shortfalls.empty())
            result += (result.empty() ? "" : "; ") + std::to_string(shortfalls.size()) + " levels outside their clock range";
    }
    out << "- result: " << (result.empty() ? "passed" : "FAILED: " + result) << "\n";
    std::string pace = "every level ended within its clock range (first episode: 25 to 70 % of the clock left, "
                       "on the first life; later: 10 to 60 %)";
    if (!shortfalls.empty()) {
        pace = "outside the clock ranges (first episode 25 to 70 %, later 10 to 60 %):";
        for (const std::string& s : shortfalls) pace += " " + s + ";";
    }
    out << "- pace: " << pace << "\n\n";

    // What the player had earned by each level's end: the resources held, those spent before, and the
    // level's clock bonus, which is credited after its dialogs.
    std::vector<std::array<long, 4>> spent_before(run.levels.size() + 2, std::array<long, 4>{});
    for (const BuyRow& b : run.buys)
        for (size_t k = size_t(b.played) + 1; k < spent_before.size(); ++k)
            for (int t = 1; t <= 3; ++t) spent_before[k][size_t(t)] += b.price[t];
    const auto earned_by = [&](size_t i) {   // through level i (0-based); before the first at i == size_t(-1)
        std::array<long, 4> e{};
        if (i == size_t(-1)) return e;
        const LevelRow& r = run.levels[i];
        for (int t = 1; t <= 3; ++t)
            e[size_t(t)] = r.resources[t] + spent_before[i + 1][size_t(t)] + (r.clock_type == t ? r.clock_bonus : 0);
        return e;
    };
    // Each episode's first and last row.
    std::map<int, std::pair<size_t, size_t>> rows_of;
    for (size_t i = 0; i < run.levels.size(); ++i) {
        auto [it, fresh] = rows_of.emplace(run.levels[i].episode, std::make_pair(i, i));
        if (!fresh) it->second.second = i;
    }
    const auto paid_in = [&](int episode) {
        std::array<long, 4> paid{};
        const auto it = rows_of.find(episode);
        if (it == rows_of.end()) return paid;
        const std::array<long, 4> to = earned_by(it->second.second), from = earned_by(it->second.first - 1);
        for (int t = 1; t <= 3; ++t) paid[size_t(t)] = to[size_t(t)] - from[size_t(t)];
        return paid;
    };

    out << "## Epochs: prices against what the levels paid\n\n";
    out << "Each epoch is to be built in the last third of its own episode (first episode: levels 9 to 12; the "
           "others: levels 7 to 10).\n\n";
    out << "| epoch | price money/staff/food | its episode paid | built after | its episode's last third | "
           "verdict | left over |\n|---|---|---|---|---|---|---|\n";
    std::map<int, std::array<long, 4>> price;
    for (const BuyRow& b : run.buys)
        for (int t = 1; t <= 3; ++t) price[b.epoch][size_t(t)] += b.price[t];
    const std::vector<EpochPlace> places = PlaceEpochs(run);
    for (const auto& [epoch, p] : price) {
        const std::array<long, 4> paid = paid_in(epoch);
        std::string built = "not built", left, window, verdict = "not built";
        for (const EpochRow& e : run.epochs)
            if (e.epoch == epoch) {
                std::snprintf(row, sizeof(row), "%ld/%ld/%ld", e.left[1], e.left[2], e.left[3]);
                left = row;
            }
        for (const EpochPlace& place : places)
            if (place.epoch == epoch) {
                std::snprintf(row, sizeof(row), "episode %d level %d", place.episode + 1, place.level + 1);
                built = row;
                verdict = place.early ? "EARLY" : place.late ? "LATE" : "in its last third";
            }
        const int levels = epoch < int(run.episode_levels.size()) ? run.episode_levels[size_t(epoch)] : 0;
        std::snprintf(row, sizeof(row), "levels %d to %d", LastThirdStart(levels) + 1, levels);
        window = row;
        std::snprintf(row, sizeof(row), "| %d | %ld/%ld/%ld | %ld/%ld/%ld | %s | %s | %s | %s |\n", epoch + 1, p[1], p[2],
                      p[3], paid[1], paid[2], paid[3], built.c_str(), window.c_str(), verdict.c_str(), left.c_str());
        out << row;
    }

    out << "\n## Income: chains, level rewards and the clock bonus\n\n";
    out << "What each episode paid (money, staff and food together): the chains' resources, the level rewards (the\n"
           "citizens' gifts each level, the promotions' resources, a bonus level's moves) and the clock bonus (the\n"
           "seconds left times `bonus_res_multiplier` and the level's share, paid in the resource held least).\n\n";
    out << "| episode | paid money/staff/food | chains | level rewards | clock bonus |\n|---|---|---|---|---|\n";
    long all[4] = {};
    for (const auto& [episode, span] : rows_of) {
        const std::array<long, 4> paid = paid_in(episode);
        long chains = 0, clock = 0;
        for (size_t i = span.first; i <= span.second; ++i) {
            const LevelRow& r = run.levels[i];
            chains += r.chains[1] + r.chains[2] + r.chains[3];
            clock += r.clock_bonus;
        }
        const long total = paid[1] + paid[2] + paid[3];
        const long rewards = total - chains - clock;
        all[0] += total;
        all[1] += chains;
        all[2] += rewards;
        all[3] += clock;
        const auto share = [total](long part) { return total > 0 ? 100 * part / total : 0; };
        std::snprintf(row, sizeof(row), "| %d | %ld/%ld/%ld | %ld (%ld %%) | %ld (%ld %%) | %ld (%ld %%) |\n", episode + 1,
                      paid[1], paid[2], paid[3], chains, share(chains), rewards, share(rewards), clock, share(clock));
        out << row;
    }
    if (all[0] > 0) {
        std::snprintf(row, sizeof(row), "| all | %ld | %ld (%ld %%) | %ld (%ld %%) | %ld (%ld %%) |\n", all[0], all[1],
                      100 * all[1] / all[0], all[2], 100 * all[2] / all[0], all[3], 100 * all[3] / all[0]);
        out << row;
    }

    out << "\n## Promotions\n\n";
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
        const std::string clock = r.bonus ? "bonus (moves)" : std::to_string(r.time_left) + " / " + std::to_string(r.clock);
        const std::string share = r.bonus ? "" : std::to_string(ShareLeft(r)) + " %";
        std::snprintf(row, sizeof(row), "| %zu | %d | %s%d | %s | %s | %ld | %ld | %ld/%ld/%ld | %ld | %.1f |\n", i + 1,
                      r.episode + 1, r.bonus ? "B" : "L", r.level + 1, clock.c_str(), share.c_str(), r.clock_bonus, r.score_gained,
                      r.resources[1], r.resources[2], r.resources[3], r.deaths, double(r.rss_kib) / 1024.0);
        out << row;
    }

    out << "\n## Memory\n\n";
    out << MeasuredOn(run.display) << "\n\n";
    if (!run.levels.empty()) {
        long peak = 0, least = run.levels.front().rss_kib;
        for (const LevelRow& r : run.levels) {
            peak = std::max(peak, r.rss_kib);
            least = std::min(least, r.rss_kib);
        }
        const size_t settled = std::min<size_t>(9, run.levels.size() - 1);
        std::snprintf(row, sizeof(row),
                      "Resident memory of the process: %ld KiB after the first level, %ld KiB after level %zu, %ld KiB "
                      "after the last (level %zu), at most %ld KiB.\n",
                      run.levels.front().rss_kib, run.levels[settled].rss_kib, settled + 1, last.rss_kib,
                      run.levels.size(), peak);
        out << row;
        std::snprintf(row, sizeof(row), "Spread over the levels (most less least): %ld KiB.\n", peak - least);
        out << row;
        const long rise = peak - run.levels.front().rss_kib;
        std::snprintf(row, sizeof(row), "Most above the first level: %ld KiB (%s 10 MiB).\n", rise,
                      rise <= 10 * 1024 ? "within" : "beyond");
        out << row;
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
                const std::string ms = entry == run.slowest_entry_ms.end() ? "" : std::to_string(entry->second);
                std::snprintf(row, sizeof(row), "| %s | %.1f | %s |\n", alias.c_str(), double(kib) / 1024.0, ms.c_str());
                out << row;
            }
        }
        out << "\n| levels | mean resident memory (KiB) |\n|---|---|\n";
        for (size_t from = 0; from < run.levels.size(); from += 50) {
            std::snprintf(row, sizeof(row), "| %zu to %zu | %ld |\n", from + 1, std::min(from + 50, run.levels.size()),
                          MeanResidentKiB(run, from, from + 50));
            out << row;
        }
    }
    return out.str();
}

} // namespace playthrough
