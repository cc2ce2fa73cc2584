// The automatic player's record of a run, line by line as it played ("level", "bonus" with its "gain",
// "buy", "epoch", "shot", "won", "fail"), read into a run, and the checks of a whole game: won with its
// city finished, each epoch built within its window, the levels whose clock left falls outside the
// casual player's range counted against what the per-level clock table predicts.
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
// last one won before it; a bonus level played after it does not move it), and its window. The window a
// game is judged by holds at every casual pace: no earlier than the middle of its own episode and no
// later than the first level of the next (the last epoch: by the game's end). The narrower one the prices
// aim at, at the fitted pace, is the last third of its own episode (its last ceil(n/3) levels), the last
// epoch before the game's last level; a deal of the fields moves a game's money by about a tenth, so no
// prices hold it in every game, and it is reported, not judged.
enum class Window { kBroad, kLastThird };
struct EpochPlace {
    int epoch = 0;
    int episode = -1, level = -1;   // where it was built, counted from 0 (-1: before any level)
    int window_first = 0;           // the first level of its own episode after which it may be built, from 0
    int window_last_episode = 0;    // the last level after which it may be built, from 0
    int window_last = 0;
    int episode_levels = 0;
    bool early = false, late = false;
    int levels_out = 0;             // how many ordinary levels before or after its window it was built
};
inline int LastThirdStart(int levels) { return levels - (levels + 2) / 3; }
inline int MiddleStart(int levels) { return (levels - 1) / 2; }
// An ordinary level's place in the whole game, counted from 0 over every episode's levels.
inline int GameLevel(const Run& run, int episode, int level)
{
    int n = 0;
    for (int e = 0; e < episode && e < int(run.episode_levels.size()); ++e) n += run.episode_levels[size_t(e)];
    return n + level;
}
inline std::vector<EpochPlace> PlaceEpochs(const Run& run, Window window = Window::kBroad)
{
    const bool third = window == Window::kLastThird;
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
        p.window_first = third ? LastThirdStart(p.episode_levels) : MiddleStart(p.episode_levels);
        const bool last_epoch = e.epoch + 1 >= epochs;
        if (last_epoch) {
            p.window_last_episode = e.epoch;
            p.window_last = p.episode_levels - (third ? 2 : 1);
        } else if (third) {
            p.window_last_episode = e.epoch;
            p.window_last = p.episode_levels - 1;
        } else {
            p.window_last_episode = e.epoch + 1;
            p.window_last = 0;
        }
        const int built = p.episode < 0 ? -1 : GameLevel(run, p.episode, p.level);
        const int first = GameLevel(run, e.epoch, p.window_first);
        const int last = GameLevel(run, p.window_last_episode, p.window_last);
        p.early = built < first;
        p.late = built > last;
        p.levels_out = p.early ? first - built : p.late ? built - last : 0;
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

// How far outside its window an epoch was built, in words: "2 levels before", "1 level after".
inline std::string OutsideByText(const EpochPlace& p)
{
    return std::to_string(p.levels_out) + (p.levels_out == 1 ? " level " : " levels ") + (p.early ? "before" : "after");
}

// The epochs of a single game built after the end of their episode.
inline std::vector<int> LateEpochs(const Run& run)
{
    std::vector<int> late;
    for (const EpochPlace& p : PlaceEpochs(run))
        if (p.episode > p.epoch) late.push_back(p.epoch);
    return late;
}

// An epoch built outside the window, in words, with how far.
inline std::string MisplacedText(const EpochPlace& p, Window window)
{
    char text[240];
    std::snprintf(text, sizeof(text), "epoch %d built after episode %d level %d, %s %s (%s)", p.epoch + 1, p.episode + 1,
                  p.level + 1, OutsideByText(p).c_str(),
                  window == Window::kLastThird ? "the last third of its episode" : "its window", WindowText(p).c_str());
    return text;
}

// The epochs of a single game built outside the window, each with how far.
inline std::vector<std::string> MisplacedEpochs(const Run& run, Window window = Window::kBroad)
{
    std::vector<std::string> out;
    for (const EpochPlace& p : PlaceEpochs(run, window))
        if (p.early || p.late) out.push_back(MisplacedText(p, window));
    return out;
}

// A game may build one epoch outside its window, by no more than two levels: what a deal of the fields
// moves a game's money by.
constexpr int kEpochsAllowedOutside = 1;
constexpr int kMostLevelsOutside = 2;

// The epochs that fail a game: every one outside its window when more than one is, and one further
// outside than allowed.
inline std::vector<std::string> EpochFailures(const Run& run)
{
    const std::vector<EpochPlace> places = PlaceEpochs(run);
    const long outside = std::count_if(places.begin(), places.end(), [](const EpochPlace& p) { return p.early || p.late; });
    std::vector<std::string> out;
    for (const EpochPlace& p : places) {
        if (!p.early && !p.late) continue;
        if (outside > kEpochsAllowedOutside)
            out.push_back(MisplacedText(p, Window::kBroad) + ", one of " + std::to_string(outside) +
                          " epochs outside their window (at most " + std::to_string(kEpochsAllowedOutside) + ")");
        else if (p.levels_out > kMostLevelsOutside)
            out.push_back(MisplacedText(p, Window::kBroad) + ", more than " + std::to_string(kMostLevelsOutside) + " levels");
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

// Everything that fails a whole game at the pace: its own failure, the game not won or its city
// unfinished, its epochs outside their window (EpochFailures), too many levels outside their clock range.
inline std::vector<std::string> GameFailures(const Run& run, int think_ms)
{
    std::vector<std::string> out;
    if (!run.failure.empty()) out.push_back(run.failure);
    for (const std::string& m : EpochFailures(run)) out.push_back(m);
    for (const std::string& m : UnbuiltEpochs(run)) out.push_back(m);
    if (run.games_won < 1) out.push_back("the game was not won");
    if (TooManyOutside(run, think_ms)) out.push_back(OutsideText(run));
    return out;
}

// What a whole game is judged by (GameFailures), in words, for a report's result line.
inline std::string JudgedText(int think_ms)
{
    std::string text = "the game won with the city finished; each epoch built from the middle of its own episode to "
                       "the first level of the next, at most " + std::to_string(kEpochsAllowedOutside) +
                       " epoch of a game outside that window and by at most " + std::to_string(kMostLevelsOutside) +
                       " levels";
    if (think_ms == kFittedThinkMs)
        text += "; at " + std::to_string(kFittedThinkMs) +
                " ms, no more levels outside their clock range than the clock table predicts plus two standard deviations";
    return text;
}

// Where the epochs stand against the last third of their episodes, the window the prices aim at at the
// fitted pace: reported, not judged.
inline std::string LastThirdText(const Run& run)
{
    const std::vector<EpochPlace> places = PlaceEpochs(run, Window::kLastThird);
    const long in = std::count_if(places.begin(), places.end(), [](const EpochPlace& p) { return !p.early && !p.late; });
    std::string text = std::to_string(in) + " of " + std::to_string(places.size()) + " epochs built in it";
    for (const std::string& m : MisplacedEpochs(run, Window::kLastThird)) text += "; " + m;
    return text;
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

} // namespace playthrough
