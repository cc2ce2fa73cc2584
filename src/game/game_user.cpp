/*
 * Connects the field and the people code to the player's data and to the game scene, mostly by
 * forwarding each call to the user, the resource credits, the resources, the hints manager or the
 * scene. Install registers this object and the two people functions as global hooks. Uninstall
 * clears each hook only while it still points at them, so a hook registered later by another
 * object is kept.
 */
#include "game/game_user.h"

#include "field/balls/field_ballsdepot.h"
#include "field/field_levelrecord.h"
#include "field/people/field_people.h"
#include "game/game_game.h"
#include "game/game_hints.h"
#include "player/player_resources.h"
#include "player/player_user.h"

#include <list>

namespace {
// Money through food are taken as a contiguous range of types; the comparison treats every type
// inside that range as a resource.
bool IsResourceType(int type) { return type >= rtMoney && type <= rtFood; }
} // namespace

int CGameUserBridge::GetCreditGrade(int credit_type) const { return GetResCredits().GetGrade(credit_type); }

void CGameUserBridge::SetCreditAvailable(int credit_type, bool available)
{
    GetResCredits().SetAvailable(credit_type, available);
}

void CGameUserBridge::SetResourceAvailable(int resource_type, bool available)
{
    GetResources().SetAvailable(resource_type, available);
}

void CGameUserBridge::LoadCredit(const CXMLNode& bonus) { GetResCredits().LoadCredit(bonus); }

void CGameUserBridge::ListUpgradableBonuses(std::vector<int>& credit_types) const
{
    std::list<int> types;
    GetResCredits().GetUpgradable(types);
    credit_types.assign(types.begin(), types.end());
}

void CGameUserBridge::AddScore(int points) { g_User.AddScore(points); }

void CGameUserBridge::AddResource(int resource_type, int amount)
{
    // Resource types go to the resource store. Any other type is added as a bonus credit.
    if (IsResourceType(resource_type))
        GetResources().Add(resource_type, amount);
    else
        AddBonusCredit(resource_type, amount);
}

void CGameUserBridge::AddBonusCredit(int credit_type, int amount) { GetResCredits().Add(credit_type, amount); }

int CGameUserBridge::ConsumeCredit(int credit_type) { return GetResCredits().Consume(credit_type); }

void CGameUserBridge::ReturnCredit(int credit_type, int grades) { GetResCredits().Downgrade(credit_type, grades); }

void CGameUserBridge::SetFirstChainDone()
{
    g_User.Settings().pass_smart_test = true;
}

void CGameUserBridge::RequestHint(int hint) { GetHintsManager().RequestHint(hint); }

int CGameUserBridge::GetLevelNumber() const { return g_User.GetLevel(); }
int CGameUserBridge::GetBonusLevelNumber() const { return g_User.GetBonusLevel(); }

bool CGameUserBridge::GetSavedLevel(bool bonus_level, FieldSaveRecord& record) const
{
    const CGameSlot& game = g_User.Game();
    // Returns false when no save of the requested kind exists. Otherwise the answer is whatever
    // the converted record reports.
    if (!(bonus_level ? game.HasSavedBonusLevel() : game.HasSavedLevel())) return false;
    game.statistics.ToFieldSave(record);
    return record.exists;
}

int CGameUserBridge::GetResourceAmount(int resource_type) const { return g_User.GetCollectAmount(resource_type); }

bool CGameUserBridge::HasResource(int resource_type) const { return GetResources().IsAvailable(resource_type); }

bool CGameUserBridge::IsFirstChainDone() const { return g_User.Settings().pass_smart_test; }

void CGameUserBridge::GrantConstruction(int construct_id) { GetGameScene().GrantConstruction(construct_id); }

void CGameUserBridge::RefreshBalls() { GetGameScene().RefreshBalls(); }

void CGameUserBridge::Install()
{
    // The field and people code reach the player only through these hooks, so they must be
    // installed before a level runs.
    SetFieldUser(this);
    SetFieldRewards(this);
    SetPeopleSaver(StorePeople);
    SetPeopleRestorer(RestorePeople);
}

void CGameUserBridge::Uninstall()
{
    // Each hook is compared before it is cleared, so uninstalling twice or after a replacement
    // clears nothing of another object's.
    if (GetFieldUser() == this) SetFieldUser(nullptr);
    if (GetFieldRewards() == this) SetFieldRewards(nullptr);
    if (GetPeopleSaver() == StorePeople) SetPeopleSaver(nullptr);
    if (GetPeopleRestorer() == RestorePeople) SetPeopleRestorer(nullptr);
}

void StorePeople(std::map<int32_t, ManState>& people)
{
    std::map<int, ManProgress> states;
    GetPeople().Save(states);
    // Only the men the table knows are written: a man the game folder's table lost (a damaged or
    // older "People.xml") keeps the state the game held, so a table that failed to load never
    // erases the player's citizens.
    for (const auto& [id, s] : states) people[id] = ManState{s.is_can_exist, s.if_counter, s.time, s.stamp, s.is_acquired};
}

void RestorePeople(const CGameSlot& game)
{
    std::map<int, ManProgress> states;
    for (const auto& [id, s] : game.people)
        states[id] = ManProgress{s.is_can_exist, s.if_counter, s.time, s.stamp, s.is_acquired};
    CPeople& people = GetPeople();
    // Cities bought in the slot mark their men as able to exist after the restore, so a bought
    // entry overrides the saved flag.
    people.Restore(states);
    for (const auto& [id, entry] : game.city)
        if (entry.bought) people.SetCanExist(id);
}
