// The automatic player's record of a run, line by line as it played ("level", "bonus" with its "gain",
// "buy", "epoch", "shot", "won", "fail"), and the report made of it: the levels with their time left, the
// epochs' prices against what the episodes paid, where the income came from, the promotions and the
// memory of the process; and the run's checks: each epoch built within its window at the run's pace,
// the levels whose clock left falls outside the casual player's range counted against what the per-level
// clock table predicts. Runs at several paces make one report together (FormatPaces).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace playthrough {

// The per-level clock table a run's levels are judged against (ZF_PLAYTHROUGH_CLOCKS, else the tree's).
inline std::string ClockTablePath()
{
    const char* path = std::getenv("ZF_PLAYTHROUGH_CLOCKS");
    return path && *path ? path : std::string(ZF_GAME_DATA_DIR) + "/../content/playthrough/clocks.md";
}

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
// What the per-level clock table (content/playthrough/clocks.md, the level checker's two hundred casual
// runs of each ordinary level) predicts for one whole game: the number of levels expected to end outside
// their clock range, and that number's standard deviation (each level in or out on its own).
struct ClockTable {
    bool read = false;
    int levels = 0;
    double outside = 0.0, deviation = 0.0;
};
// A whole game at the fitted pace may leave this many levels outside beyond the table's expectation:
// two standard deviations, rounded up (about 7 of 72 levels).
inline int OutsideMargin(const ClockTable& t) { return int(std::ceil(2.0 * t.deviation)); }
inline ClockTable ReadClockTable(const std::string& path)
{
    ClockTable t;
    std::ifstream in(path);
    std::string line;
    double variance = 0.0;
    while (std::getline(in, line)) {
        if (line.rfind("| Levels", 0) != 0) continue;
        // The last cell: "N of M" runs in the casual range.
        const size_t end = line.find_last_of('|');
        const size_t start = end == std::string::npos || end == 0 ? std::string::npos : line.find_last_of('|', end - 1);
        if (start == std::string::npos) continue;
        long in_range = 0, runs = 0;
        if (std::sscanf(line.c_str() + start + 1, " %ld of %ld", &in_range, &runs) != 2 || runs <= 0) continue;
        const double out = 1.0 - double(in_range) / double(runs);
        t.outside += out;
        variance += out * (1.0 - out);
        ++t.levels;
    }
    t.read = t.levels > 0;
    t.deviation = std::sqrt(variance);
    return t;
}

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
    ClockTable clocks;                 // what the per-level clock table predicts (ReadClockTable)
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

// The pace the clocks and prices are fitted at: the level checker's pause before each chain.
constexpr int kFittedThinkMs = 2500;

// Where an epoch was built against its own episode: the ordinary level after which it was built (the
// last one won before it; a bonus level played after it does not move it), and its window at the run's
// pace. At the fitted pace an epoch is built in the last third of its own episode (its last ceil(n/3)
// levels), the last epoch before the game's last level; at any other casual pace no earlier than the
// middle of its own episode and no later than the first level of the next (the last epoch: by the
// game's end).
struct EpochPlace {
    int epoch = 0;
    int episode = -1, level = -1;   // where it was built, counted from 0 (-1: before any level)
    int window_first = 0;           // the first level of its own episode after which it may be built, from 0
    int window_last_episode = 0;    // the last level after which it may be built, from 0
    int window_last = 0;
    int episode_levels = 0;
    bool early = false, late = false;
};
inline int LastThirdStart(int levels) { return levels - (levels + 2) / 3; }
inline int MiddleStart(int levels) { return (levels - 1) / 2; }
inline std::vector<EpochPlace> PlaceEpochs(const Run& run, int think_ms = kFittedThinkMs)
{
    const bool fitted = think_ms == kFittedThinkMs;
    const int epochs = int(run.episode_levels.size());
    const auto levels_of = [&run](int episode) {
        return episode >= 0 && episode < int(run.episode_levels.size()) ? run.episode_levels[size_t(episode)] : 0;
    };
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
        p.episode_levels = levels_of(e.epoch);
        p.window_first = fitted ? LastThirdStart(p.episode_levels) : MiddleStart(p.episode_levels);
        const bool last_epoch = e.epoch + 1 >= epochs;
        if (last_epoch) {
            p.window_last_episode = e.epoch;
            p.window_last = p.episode_levels - (fitted ? 2 : 1);
        } else if (fitted) {
            p.window_last_episode = e.epoch;
            p.window_last = p.episode_levels - 1;
        } else {
            p.window_last_episode = e.epoch + 1;
            p.window_last = 0;
        }
        p.late = p.episode > p.window_last_episode || (p.episode == p.window_last_episode && p.level > p.window_last);
        p.early = p.episode < e.epoch || (p.episode == e.epoch && p.level < p.window_first);
        out.push_back(p);
    }
    return out;
}

// An epoch's window, in words: "episode 1 level 9 to episode 1 level 12".
inline std::string WindowText(const EpochPlace& p)
{
    return "episode " + std::to_string(p.epoch + 1) + " level " + std::to_string(p.window_first + 1) + " to episode " +
           std::to_string(p.window_last_episode + 1) + " level " + std::to_string(p.window_last + 1);
}

// The epochs of a single game built after the end of their episode.
inline std::vector<int> LateEpochs(const Run& run)
{
    std::vector<int> late;
    for (const EpochPlace& p : PlaceEpochs(run))
        if (p.episode > p.epoch) late.push_back(p.epoch);
    return late;
}

// The epochs of a single game built outside their window at the pace, each with the reason.
inline std::vector<std::string> MisplacedEpochs(const Run& run, int think_ms = kFittedThinkMs)
{
    std::vector<std::string> out;
    for (const EpochPlace& p : PlaceEpochs(run, think_ms)) {
        if (!p.early && !p.late) continue;
        char text[240];
        std::snprintf(text, sizeof(text), "epoch %d built after episode %d level %d, %s its window (%s)", p.epoch + 1,
                      p.episode + 1, p.level + 1, p.early ? "before" : "after", WindowText(p).c_str());
        out.push_back(text);
    }
    return out;
}

// The epochs of a game that were never built (a run that ended with the city unfinished).
inline std::vector<std::string> UnbuiltEpochs(const Run& run)
{
    std::vector<std::string> out;
    for (int epoch = 0; epoch < int(run.episode_levels.size()); ++epoch)
        if (std::none_of(run.epochs.begin(), run.epochs.end(), [epoch](const EpochRow& e) { return e.epoch == epoch; }))
            out.push_back("epoch " + std::to_string(epoch + 1) + " not built");
    return out;
}

// Whether the levels outside their clock range are more than the clock table predicts plus its margin:
// judged at the fitted pace only, which the table was made at.
inline bool TooManyOutside(const Run& run, int think_ms)
{
    return think_ms == kFittedThinkMs && run.clocks.read &&
           double(PaceShortfalls(run).size()) > run.clocks.outside + OutsideMargin(run.clocks);
}

// The count of levels outside against the table, in words.
inline std::string OutsideText(const Run& run)
{
    char text[200];
    if (!run.clocks.read) {
        std::snprintf(text, sizeof(text), "%zu levels outside their clock range (no clock table to judge against)",
                      PaceShortfalls(run).size());
    } else {
        std::snprintf(text, sizeof(text), "%zu levels outside their clock range; the clock table predicts %.1f of %d, "
                      "at most %.0f allowed at %d ms (a margin of %d)", PaceShortfalls(run).size(), run.clocks.outside,
                      run.clocks.levels, std::floor(run.clocks.outside + OutsideMargin(run.clocks)), kFittedThinkMs,
                      OutsideMargin(run.clocks));
    }
    return text;
}

// Everything that fails a whole game at the pace: its own failure, an epoch outside its window or never
// built, too many levels outside their clock range.
inline std::vector<std::string> GameFailures(const Run& run, int think_ms)
{
    std::vector<std::string> out;
    if (!run.failure.empty()) out.push_back(run.failure);
    for (const std::string& m : MisplacedEpochs(run, think_ms)) out.push_back(m);
    for (const std::string& m : UnbuiltEpochs(run)) out.push_back(m);
    if (run.games_won < 1) out.push_back("the game was not won");
    if (TooManyOutside(run, think_ms)) out.push_back(OutsideText(run));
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

// What the player earned, episode by episode: each episode's first and last row of the run, and what it
// paid by resource type (the resources held at its end, those spent before and its last level's clock
// bonus, which is credited after the level's dialogs, less the same at its start).
struct Earnings {
    std::map<int, std::pair<size_t, size_t>> rows_of;
    std::map<int, std::array<long, 4>> paid;
};
inline Earnings EarningsOf(const Run& run)
{
    Earnings out;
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
    std::map<int, std::pair<size_t, size_t>>& rows_of = out.rows_of;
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
    for (const auto& [episode, span] : rows_of) out.paid[episode] = paid_in(episode);
    return out;
}

// The epochs' table: each epoch's price against what its episode paid, where it was built against its
// window at the pace, and what was left over.
inline std::string FormatEpochs(const Run& run, int think_ms, const Earnings& earnings)
{
    std::ostringstream out;
    char row[320];
    out << "## Epochs: prices against what the levels paid\n\n";
    if (think_ms == kFittedThinkMs)
        out << "At this pace each epoch is to be built in the last third of its own episode (first episode: after "
               "level 9 to 12; the others: after level 7 to 10), the last one before the game's last level.\n\n";
    else
        out << "At this pace each epoch is to be built no earlier than the middle of its own episode and no later "
               "than the first level of the next; the last one by the game's end.\n\n";
    out << "| epoch | price money/staff/food | its episode paid | built after | its window (built after) | "
           "verdict | left over |\n|---|---|---|---|---|---|---|\n";
    std::map<int, std::array<long, 4>> price;
    for (const BuyRow& b : run.buys)
        for (int t = 1; t <= 3; ++t) price[b.epoch][size_t(t)] += b.price[t];
    const std::vector<EpochPlace> places = PlaceEpochs(run, think_ms);
    for (const auto& [epoch, p] : price) {
        const auto found = earnings.paid.find(epoch);
        const std::array<long, 4> paid = found == earnings.paid.end() ? std::array<long, 4>{} : found->second;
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
                verdict = place.early ? "EARLY" : place.late ? "LATE" : "in its window";
                window = WindowText(place);
            }
        std::snprintf(row, sizeof(row), "| %d | %ld/%ld/%ld | %ld/%ld/%ld | %s | %s | %s | %s |\n", epoch + 1, p[1], p[2],
                      p[3], paid[1], paid[2], paid[3], built.c_str(), window.c_str(), verdict.c_str(), left.c_str());
        out << row;
    }
    return out.str();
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
    if (run.games_won <= 1) {   // one game: its epochs against its episodes, its clocks against the table
        for (const std::string& m : MisplacedEpochs(run, think_ms)) result += (result.empty() ? "" : "; ") + m;
        if (TooManyOutside(run, think_ms)) result += (result.empty() ? "" : "; ") + OutsideText(run);
    }
    out << "- result: " << (result.empty() ? "passed" : "FAILED: " + result) << "\n";
    std::string pace = "every level ended within its clock range (first episode: 25 to 70 % of the clock left, "
                       "on the first life; later: 10 to 60 %)";
    if (!shortfalls.empty()) {
        pace = OutsideText(run) + "; outside the clock ranges (first episode 25 to 70 %, later 10 to 60 %):";
        for (const std::string& s : shortfalls) pace += " " + s + ";";
    }
    out << "- pace: " << pace << "\n\n";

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

// What the player held at the game's end: left over after the last epoch's purchase, or, with the city
// unfinished, after the last level and its clock bonus. By resource type.
inline std::array<long, 4> LeftAtEnd(const Run& run)
{
    std::array<long, 4> left{};
    const int last_epoch = int(run.episode_levels.size()) - 1;
    for (const EpochRow& e : run.epochs)
        if (e.epoch == last_epoch) {
            for (int t = 1; t <= 3; ++t) left[size_t(t)] = e.left[t];
            return left;
        }
    if (run.levels.empty()) return left;
    const LevelRow& r = run.levels.back();
    for (int t = 1; t <= 3; ++t) left[size_t(t)] = r.resources[t] + (r.clock_type == t ? r.clock_bonus : 0);
    return left;
}

// One whole game at one pace (the player's pause before each chain).
struct PaceRun {
    int think_ms = 0;
    Run run;
};

// The paces' failures together, each named with its pace.
inline std::vector<std::string> PacesFailures(const std::vector<PaceRun>& paces)
{
    std::vector<std::string> out;
    for (const PaceRun& p : paces)
        for (const std::string& f : GameFailures(p.run, p.think_ms)) out.push_back(std::to_string(p.think_ms) + " ms: " + f);
    return out;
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
           "paid. At every pace each epoch is to be built no earlier than the middle of its own episode and no later\n"
           "than the first level of the next, and the city finished; at " << kFittedThinkMs
        << " ms, the pace the clocks and prices are\n"
           "fitted at, each in the last third of its own episode and the last one before the game's last level, and\n"
           "no more levels outside their clock range than the clock table (`clocks.md`) predicts plus two standard\n"
           "deviations.\n\n";
    const std::vector<std::string> failures = PacesFailures(paces);
    std::string result = failures.empty() ? "passed" : "FAILED:";
    for (const std::string& f : failures) result += " " + f + ";";
    out << "- result: " << result << "\n\n";
    out << "| pace | game won | built after: epoch 1 / 2 / 3 / 4 / 5 / 6 / 7 | left at the end money/staff/food | "
           "levels outside their clock range | the clock table predicts |\n|---|---|---|---|---|---|\n";
    for (const PaceRun& p : paces) {
        std::string built;
        const std::vector<EpochPlace> places = PlaceEpochs(p.run, p.think_ms);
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
        if (p.run.clocks.read) {
            std::snprintf(row, sizeof(row), "%.1f", p.run.clocks.outside);
            predicted = row;
            if (p.think_ms == kFittedThinkMs) {
                std::snprintf(row, sizeof(row), " (at most %.0f allowed)",
                              std::floor(p.run.clocks.outside + OutsideMargin(p.run.clocks)));
                predicted += row;
            }
        }
        std::snprintf(row, sizeof(row), "| %d ms | %s | %s | %ld/%ld/%ld | %zu | %s |\n", p.think_ms,
                      p.run.games_won > 0 ? "yes" : "no", built.c_str(), left[1], left[2], left[3],
                      PaceShortfalls(p.run).size(), predicted.c_str());
        out << row;
    }
    for (const PaceRun& p : paces) {
        std::string epochs = FormatEpochs(p.run, p.think_ms, EarningsOf(p.run));
        epochs.replace(0, epochs.find('\n'), "## Epochs at " + std::to_string(p.think_ms) + " ms");
        out << "\n" << epochs;
    }
    for (const PaceRun& p : paces) {
        if (p.think_ms != kFittedThinkMs) continue;
        // Its own report, one heading level down.
        std::string full = FormatReport(p.run, p.think_ms);
        for (size_t at = full.find("\n## "); at != std::string::npos; at = full.find("\n## ", at + 4)) full.insert(at + 1, "#");
        full.replace(0, full.find('\n'), "## The run at " + std::to_string(p.think_ms) + " ms in full");
        out << "\n" << full;
    }
    return out.str();
}

} // namespace playthrough
