/*
 * Tracks the town's men read from Settings\People.xml, keyed by construct_id, each with an If
 * condition and a Then effect. Game events (chains, bonuses, lives, finished levels, resource
 * checks) go through Walk, which offers each man that can exist and is not yet acquired to a test.
 * The test updates the man's counters and, when the condition holds, Acquire queues his hint,
 * grants his construction and may change a ball amount. StartLevel clears per-level progress and
 * turns every check off for bonus levels. ApplyLevelGains pays the every-level resources, and Save
 * and Restore copy each man's progress.
 */
#include "field/people/field_people.h"

#include "field/balls/field_ballsdepot.h"
#include "field/field_services.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Each name's index is its condition number; slot 0 is never matched, and KindOf reports unknown
// text as 0.
const char* const kConditionNames[] = {
    nullptr,
    "IF_RESOURCE_COLLECT_IN_LEVEL",
    "IF_MAKE_CHAIN",
    "IF_MAKE_CHAINS_FOR_TIME",
    "IF_MAKE_CHAINS_SERIE",
    "IF_LEVELS_COMPLETE_WITHOUT_TIME_ALERT",
    "IF_LEVELS_COMPLETE_WITHOUT_LIFE_LOSS",
    "IF_LIVES_GAIN",
    "IF_LEVEL_COMPLETE_TIME_LESS_THAN",
    "IF_LEVEL_COMPLETE_WITHOUT_BONUSES",
    "IF_LEVELS_COMPLETE_WITH_FINISHERS",
    "IF_DIFFERENT_BONUSES_ACQUIRED",
    "IF_MAKE_EFFECTIVE_CHAINS_FOR_TIME",
};

const char* const kEffectNames[] = {
    nullptr,
    "THEN_ADD_RESOURCE_EVERY_LEVEL",
    "THEN_CHANGE_BALL_WEIGHT",
};

// The kind named by the text: one of the names, or its number; 0 for anything else.
template <size_t N>
int KindOf(const std::string& text, const char* const (&names)[N])
{
    for (size_t i = 1; i < N; ++i)
        if (text == names[i]) return int(i);
    // Text that names no entry may still be a number: it is accepted only when the whole text is a
    // decimal in 1..N-1. With 13 condition slots "12" gives 12, while "13" or "3x" give 0.
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == '\0' && n >= 1 && size_t(n) < N) return int(n);
    return 0;
}

// These conditions are cleared by StartLevel at each level; all others keep counting across
// levels.
bool IsPerLevel(int if_type)
{
    switch (if_type) {
    case IF_RESOURCE_COLLECT_IN_LEVEL:
    case IF_MAKE_CHAIN:
    case IF_MAKE_CHAINS_FOR_TIME:
    case IF_MAKE_CHAINS_SERIE:
    case IF_MAKE_EFFECTIVE_CHAINS_FOR_TIME:
        return true;
    default:
        return false;
    }
}

bool Collected(const Man& man, const PeopleLevelFacts& level)
{
    const auto it = level.collected.find(man.if_res_type);
    // A resource missing from this level's collection counts as not collected.
    return it != level.collected.end() && it->second >= man.if_amount;
}

// A negative count is treated as 0, which any counter reaches.
bool CounterReached(const Man& man) { return man.if_counter >= unsigned(std::max(man.if_count, 0)); }

} // namespace

// A missing or unreadable file leaves the town without new citizens; the game goes on.
void CPeople::Load()
{
    try {
        Load(CXMLFile(std::string("Settings\\") + "People.xml"));
    } catch (const std::exception& e) {
        GetLog().Error("People: Settings\\People.xml could not be read (%s); no citizen can join", e.what());
    }
}

void CPeople::Load(const CXMLFile& file)
{
    // The men are built in a local map and swapped in at the end, so the men in use change only
    // once the whole file has been read.
    std::map<int, Man> men;
    const CXMLNodeList nodes = file.SelectNodes("//People/Man");
    for (int i = 0; i < nodes.GetLength(); ++i) {
        const CXMLNode node = nodes.GetItem(i);
        Man man;
        man.construct_id = node.GetIntAttribute("construct_id", 0);
        man.hint_id = node.GetIntAttribute("hint_id", 0);

        const CXMLNode if_node = node.SelectSingleNode("If");
        // A man without If or Then fails the check, while an unknown type only skips that man.
        VERIFY_WHAT(if_node.IsValid(), file.GetPath() + ": the man of construction " + std::to_string(man.construct_id) +
                                         " has no If");
        const std::string if_name = if_node.GetAttribute("type");
        man.if_type = KindOf(if_name, kConditionNames);
        if (man.if_type == IF_UNKNOWN) {
            GetLog().Error("Man data if type %s unknown, man ignored.", if_name.c_str());
            continue;
        }
        man.if_res_type = if_node.GetIntAttribute("res_type", 0);
        man.if_amount = if_node.GetIntAttribute("amount", 0);
        man.if_count = if_node.GetIntAttribute("count", 0);
        man.if_time = if_node.GetIntAttribute("time", 0);
        man.if_length = if_node.GetIntAttribute("length", 0);

        const CXMLNode then_node = node.SelectSingleNode("Then");
        VERIFY_WHAT(then_node.IsValid(), file.GetPath() + ": the man of construction " + std::to_string(man.construct_id) +
                                         " has no Then");
        const std::string then_name = then_node.GetAttribute("type");
        man.then_type = KindOf(then_name, kEffectNames);
        if (man.then_type == THEN_UNKNOWN) {
            GetLog().Error("Man data then type  %s unknown, man ignored.", then_name.c_str());
            continue;
        }
        man.then_res_type = then_node.GetIntAttribute("res_type", 0);
        man.then_graph_type = then_node.GetIntAttribute("graph_type", 0);
        man.then_amount = then_node.GetIntAttribute("amount", 0);

        // A duplicate construct_id keeps the later man.
        if (men.count(man.construct_id))
            GetLog().Warning("People: a second man of construction %d replaces the first.", man.construct_id);
        men[man.construct_id] = man;
    }
    _men.swap(men);
    // Hints queued from the previous data are dropped along with it.
    _pending_hints.clear();
}

const Man* CPeople::GetMan(int construct_id) const
{
    const auto it = _men.find(construct_id);
    return it == _men.end() ? nullptr : &it->second;
}

void CPeople::SetCanExist(int construct_id)
{
    const auto it = _men.find(construct_id);
    if (it != _men.end()) it->second.can_exist = true;
}

void CPeople::StartLevel(bool is_bonus_level)
{
    // On a bonus level _active is false, so Walk and ApplyLevelGains do nothing until the next
    // normal level.
    _active = !is_bonus_level;
    if (!_active) return;
    for (auto& [id, man] : _men) {
        // Acquired men and cross-level conditions keep their progress.
        if (!man.can_exist || man.acquired || !IsPerLevel(man.if_type)) continue;
        man.if_counter = 0;
        man.time.clear();
        man.stamp.clear();
    }
}

template <class Met>
void CPeople::Walk(Met met)
{
    if (!_active) return;
    for (auto& [id, man] : _men)
        if (man.can_exist && !man.acquired && met(man)) Acquire(man);
}

// The man is marked acquired before any reward, so he is never offered to a test again; without a
// rewards service the ball amount still changes.
void CPeople::Acquire(Man& man)
{
    man.acquired = true;
    if (man.hint_id != 0) _pending_hints.push_back(man.hint_id);
    IFieldRewards* rewards = GetFieldRewards();
    if (rewards) rewards->GrantConstruction(man.construct_id);
    if (man.then_type == THEN_CHANGE_BALL_WEIGHT) {
        ApplyBallAmount(man);
        if (rewards) rewards->RefreshBalls();
    }
}

void CPeople::ApplyBallAmount(const Man& man)
{
    GetBallsDepot().SetAmount(man.then_graph_type, man.then_amount);
}

bool CPeople::AddChainTime(Man& man, int level_time_ms)
{
    // The chains of the last "time" seconds: older ones fall out of the window.
    const int now = level_time_ms / 1000;
    man.time.push_back(now);
    while (!man.time.empty() && now - man.time.front() > man.if_time) man.time.pop_front();
    return man.time.size() >= size_t(std::max(man.if_count, 0));
}

void CPeople::OnChain(const PeopleChain& chain, const PeopleLevelFacts& level)
{
    Walk([&](Man& man) {
        switch (man.if_type) {
        case IF_RESOURCE_COLLECT_IN_LEVEL:
            return Collected(man, level);
        case IF_MAKE_CHAIN:
            return chain.length >= man.if_length;
        case IF_MAKE_CHAINS_FOR_TIME:
            return AddChainTime(man, chain.level_time_ms);
        case IF_MAKE_EFFECTIVE_CHAINS_FOR_TIME:
            // Only chains that broke at least one layer enter the time window.
            return chain.layers_broken > 0 && AddChainTime(man, chain.level_time_ms);
        case IF_MAKE_CHAINS_SERIE:
            // A chain shorter than `length` resets the series; with length 4 and count 3, lengths
            // 5, 4, 3 end at 0, while 5, 4, 6 reach 3.
            man.if_counter = chain.length < man.if_length ? 0 : man.if_counter + 1;
            return CounterReached(man);
        default:
            return false;
        }
    });
}

void CPeople::OnBonusAcquired(int bonus_kind)
{
    Walk([&](Man& man) {
        if (man.if_type != IF_DIFFERENT_BONUSES_ACQUIRED) return false;
        // The stamp holds distinct bonus kinds, so a repeated kind adds nothing.
        if (std::find(man.stamp.begin(), man.stamp.end(), bonus_kind) == man.stamp.end())
            man.stamp.push_back(bonus_kind);
        return man.stamp.size() >= size_t(std::max(man.if_count, 0));
    });
}

void CPeople::CheckResources(const PeopleLevelFacts& level)
{
    Walk([&](Man& man) { return man.if_type == IF_RESOURCE_COLLECT_IN_LEVEL && Collected(man, level); });
}

void CPeople::OnLivesGained(int count)
{
    Walk([&](Man& man) {
        if (man.if_type != IF_LIVES_GAIN) return false;
        man.if_counter += unsigned(std::max(count, 0));
        return CounterReached(man);
    });
}

void CPeople::OnLevelCompleted(const PeopleLevelFacts& level)
{
    // These counters are not reset by StartLevel, so for example three levels without life loss
    // need not be in a row.
    const auto count_if = [](Man& man, bool counts) {
        if (counts) ++man.if_counter;
        return CounterReached(man);
    };
    Walk([&](Man& man) {
        switch (man.if_type) {
        case IF_RESOURCE_COLLECT_IN_LEVEL:
            return Collected(man, level);
        case IF_LEVELS_COMPLETE_WITHOUT_TIME_ALERT:
            return count_if(man, !level.time_alert);
        case IF_LEVELS_COMPLETE_WITHOUT_LIFE_LOSS:
            return count_if(man, level.lives_lost == 0);
        case IF_LEVEL_COMPLETE_TIME_LESS_THAN:
            // The level time is truncated to seconds, so 30999 ms meets a limit of 30.
            return level.time_ms / 1000 <= man.if_time;
        case IF_LEVEL_COMPLETE_WITHOUT_BONUSES:
            return level.bonuses_used == 0;
        case IF_LEVELS_COMPLETE_WITH_FINISHERS:
            return count_if(man, level.finisher);
        default:
            return false;
        }
    });
}

void CPeople::ApplyLevelGains(std::map<int, int>& gains)
{
    // Gains are cleared even when inactive, so a bonus level reports none.
    gains.clear();
    if (!_active) return;
    IFieldRewards* rewards = GetFieldRewards();
    for (const auto& [id, man] : _men) {
        if (!man.can_exist || !man.acquired || man.then_type != THEN_ADD_RESOURCE_EVERY_LEVEL) continue;
        if (rewards) {
            // Resource types 1..3 go to AddResource and other non-zero types to AddCredit; type 0
            // is paid to neither but is still recorded in `gains`.
            if (man.then_res_type >= 1 && man.then_res_type <= 3) rewards->AddResource(man.then_res_type, man.then_amount);
            else if (man.then_res_type != 0) rewards->AddCredit(man.then_res_type, man.then_amount);
        }
        gains[man.then_res_type] += man.then_amount;
    }
}

void CPeople::Save(std::map<int, ManProgress>& states) const
{
    states.clear();
    for (const auto& [id, man] : _men)
        states[id] = ManProgress{man.can_exist, int(man.if_counter), man.time, man.stamp, man.acquired};
}

void CPeople::Restore(const std::map<int, ManProgress>& states)
{
    // Every man is reset first, so men missing from the saved states start fresh.
    for (auto& [id, man] : _men) {
        man.can_exist = false;
        man.if_counter = 0;
        man.time.clear();
        man.stamp.clear();
        man.acquired = false;
    }
    // Credit amounts are reset and then applied again only for acquired ball-weight men, so the
    // ball amounts follow the restored acquisitions.
    GetBallsDepot().ResetCreditAmounts();
    for (const auto& [id, state] : states) {
        const auto it = _men.find(id);
        // Saved ids that no longer match a loaded man are ignored.
        if (it == _men.end()) continue;
        Man& man = it->second;
        man.can_exist = state.is_can_exist;
        // A negative saved counter becomes 0.
        man.if_counter = unsigned(std::max(state.if_counter, 0));
        man.time = state.time;
        man.stamp = state.stamp;
        man.acquired = state.is_acquired;
        if (man.acquired && man.then_type == THEN_CHANGE_BALL_WEIGHT) ApplyBallAmount(man);
    }
}

std::vector<int> CPeople::TakePendingHints()
{
    std::vector<int> hints;
    // The swap hands the queue over and empties it, so each hint is returned once.
    hints.swap(_pending_hints);
    return hints;
}

CPeople& GetPeople()
{
    static CPeople people;
    static bool loaded = false;
    if (!loaded) {
        // The flag is set before loading, so a failed load is not retried.
        loaded = true;
        people.Load();
    }
    return people;
}
