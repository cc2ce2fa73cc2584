#include "levelcheck_balls.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_xml.h"
#include "field/balls/field_balls.h"
#include "field/balls/field_ballsdepot.h"
#include "field/chain/field_gamefield.h"
#include "field/config/field_config.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

namespace {

// What the city can have changed in the depot: the plain types bought, and how many bonus kinds are
// still there to raise (a bonus whose credit reached its top grade is no longer dealt).
struct DepotState {
    std::vector<int> bought;
    int bonus_kinds = -1;   // -1: the bonus kinds the game starts with

    std::string Name() const
    {
        if (bought.empty() && bonus_kinds < 0) return "at the game's start";
        std::string text;
        if (!bought.empty()) {
            text = "with type";
            for (size_t i = 0; i < bought.size(); ++i)
                text += (i == 0 ? " " : i + 1 == bought.size() ? " and " : ", ") + std::to_string(bought[i]);
            text += " bought";
        }
        if (bonus_kinds >= 0)
            text += (text.empty() ? "" : ", ") + std::to_string(bonus_kinds) + " bonus kind(s) to raise";
        return text;
    }
};

void Apply(const DepotState& state)
{
    BallsDepot& depot = GetBallsDepot();
    std::vector<std::pair<int, bool>> plain, bonus;
    for (const BallType& t : depot.GetList(BallsDepot::blPlain))
        plain.emplace_back(t.graph_type, t.default_available || std::count(state.bought.begin(), state.bought.end(), t.graph_type) > 0);
    int n = 0;
    for (const BallType& t : depot.GetList(BallsDepot::blBonus)) {
        bonus.emplace_back(t.graph_type, state.bonus_kinds < 0 ? t.default_available : n < state.bonus_kinds);
        ++n;
    }
    for (const auto& list : {plain, bonus})
        for (const auto& [graph_type, available] : list) {
            depot.SetAvailable(graph_type, available);
            depot.SetEnabled(graph_type, false);
        }
}

// The game's start, then every set of plain types the city sells, each with every number of bonus
// kinds up to the level's own (more bonus kinds than the level takes change nothing).
std::vector<DepotState> ReachableStates(int level_bonus_kinds)
{
    std::vector<int> sold;
    for (const BallType& t : GetBallsDepot().GetList(BallsDepot::blPlain))
        if (!t.default_available) sold.push_back(t.graph_type);
    std::vector<DepotState> states;
    for (unsigned mask = 0; mask < (1u << sold.size()); ++mask) {
        DepotState s;
        for (size_t i = 0; i < sold.size(); ++i)
            if (mask & (1u << i)) s.bought.push_back(sold[i]);
        states.push_back(s);
        for (int kinds = 0; kinds <= level_bonus_kinds; ++kinds) {
            s.bonus_kinds = kinds;
            states.push_back(s);
        }
    }
    return states;
}

bool IsPlain(const BallTypeEntry& e) { return !e.is_bonus && !e.is_multiball && !e.is_finisher; }

struct Placed {
    int x = 0, y = 0, graph_type = 0;
};

// What became of a placed ball; empty when it kept its kind.
std::string Became(const CBallsField& balls, const Placed& p)
{
    const int cell = g_LevelCfg.CellAt(p.x, p.y);
    if (cell < 0) return "";   // outside the field: the loader says so itself
    const BallTypeEntryPtr now = balls.GetBallTypeEntry(cell);
    if (!now) return "is left out";
    if (now->graph_type == p.graph_type) return "";
    const BallType* planned = GetBallsDepot().Find(p.graph_type);
    // A resource ball stands for its resource: the city's richer ball of that resource takes its place.
    if (planned && IsPlain(*planned) && planned->credit_type != 0 && IsPlain(*now) && now->credit_type == planned->credit_type)
        return "";
    const char* kind = now->is_multiball ? "a multiball" : now->is_bonus ? "a bonus ball" : now->is_finisher ? "a finisher" : "a ball";
    return std::string("becomes ") + kind + " of type " + std::to_string(now->graph_type);
}

// The plain balls' shares (percent by graph type) of many new balls drawn as the field draws them.
std::map<int, int> PlainShares(const CBallsField& balls)
{
    std::vector<BallTypeEntryPtr> candidates;
    int bonuses = 0;
    for (int i = 0; i < balls.GetTypeCount(); ++i) {
        const BallTypeEntryPtr t = balls.GetLevelType(i);
        if (t->is_multiball || t->is_finisher) continue;
        candidates.push_back(t);
        bonuses += t->is_bonus ? 1 : 0;
    }
    std::map<int, int> count;
    int plain = 0;
    const int bonus_probability = g_LevelCfg.GetInt("bonus_probability");
    for (int i = 0; i < 4000; ++i) {
        const BallTypeEntryPtr t = balls.PickBallType(candidates, bonuses, bonus_probability);
        if (!t || t->is_bonus) continue;
        ++count[t->graph_type];
        ++plain;
    }
    std::map<int, int> share;
    for (const auto& [type, n] : count) share[type] = (200 * n + plain) / (2 * plain);
    return share;
}

std::string MixText(const std::map<int, int>& shares)
{
    std::string text;
    for (const auto& [type, share] : shares)
        text += (text.empty() ? "" : " ") + std::to_string(type) + ":" + std::to_string(share) + "%";
    return text.empty() ? "no plain balls" : text;
}

} // namespace

void CheckLevelBalls(const std::string& path, bool bonus, std::vector<std::string>& problems, std::string& mix)
{
    std::vector<Placed> placed;
    int level_bonus_kinds = 0;
    {
        CXMLFile file(path);
        const CXMLNode root = file.SelectSingleNode("Level");
        const CXMLNodeList cells = root.SelectNodes("Balls/Cell");
        for (int i = 0; i < cells.GetLength(); ++i) {
            const CXMLNode ball = cells.GetItem(i).SelectSingleNode("Ball");
            if (ball.IsValid())
                placed.push_back({cells.GetItem(i).GetIntAttribute("x", 0), cells.GetItem(i).GetIntAttribute("y", 0),
                                  ball.GetIntAttribute("graph_type", 0)});
        }
        for (const char* element : {"Config", "Field"}) {
            const CXMLNode node = root.SelectSingleNode(element);
            if (node.IsValid()) level_bonus_kinds = node.GetIntAttribute("allow_bonus_types", level_bonus_kinds);
        }
    }

    std::set<std::string> seen;   // one problem line per placed ball and per kind of mix fault
    for (const DepotState& state : ReachableStates(level_bonus_kinds)) {
        Apply(state);
        // The level's choice of plain types draws at random: a few deals of each state.
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            RandomSeed(seed);
            CGameField field;
            try {
                field.LoadLevel(path, bonus);
            } catch (const std::exception& e) {
                if (seen.insert("load").second)
                    problems.push_back("the level does not load " + state.Name() + ": " + e.what());
                continue;
            }
            const CBallsField& balls = field.GetBalls();
            for (const Placed& p : placed) {
                const std::string became = Became(balls, p);
                const std::string key = std::to_string(p.x) + "," + std::to_string(p.y);
                if (!became.empty() && seen.insert(key).second)
                    problems.push_back("the ball placed at (" + key + ") as type " + std::to_string(p.graph_type) + " " +
                                       became + " " + state.Name());
            }
            if (seed == 1) {
                const std::map<int, int> shares = PlainShares(balls);
                if (state.bought.empty() && state.bonus_kinds < 0) mix = MixText(shares);
                // A bonus level deals only the plain kinds that credit nothing, and there are two of them.
                for (const auto& [type, share] : shares)
                    if (!bonus && share > kMaxPlainShare && seen.insert("mix").second)
                        problems.push_back("type " + std::to_string(type) + " holds " + std::to_string(share) +
                                           " % of the plain balls " + state.Name() + " (" + MixText(shares) +
                                           "; at most " + std::to_string(kMaxPlainShare) + " % each)");
            }
            field.Clear();
        }
    }
    Apply(DepotState{});
}
