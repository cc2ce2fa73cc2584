/*
 * Holds the city read from the shop file: epochs of constructions plus a list of bonus
 * constructions, each with its bought flag and upgrade level, and the epoch the player is in. Load
 * reads and checks the file against the construction catalogue and price table, then sets the
 * start state. LoadProgress lays a saved city over that start state, so Load must come first. The
 * free functions connect the city to the shop panel and the rest of the game: they build the
 * offer, charge resources, and write each purchase into g_User's game slot, the people and the
 * balls depot.
 */
#include "city/city_model.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "engine/text/engine_langtext.h"
#include "field/balls/field_ballsdepot.h"
#include "field/people/field_people.h"
#include "player/player_prices.h"
#include "player/player_resources.h"
#include "player/player_user.h"

#include <algorithm>
#include <exception>
#include <set>

const char* const kShopFile = "Settings\\Shop.xml";

namespace {

// A missing child element gives a default MusicTrack; a missing "track" attribute gives track 0.
MusicTrack ReadMusic(const CXMLNode& parent, const char* name)
{
    const CXMLNode node = parent.SelectSingleNode(name);
    if (!node.IsValid()) return MusicTrack();
    return MusicTrack(node.GetAttribute("alias"), node.GetIntAttribute("track", 0));
}

// Linear scan of the price records; the level here is matched against update_id, the upgrade
// level.
bool HasPrice(int32_t id, int32_t level)
{
    for (const ConstructionPrice& p : GetConstructionRes().GetRecords())
        if (p.type == id && p.update_id == level) return true;
    return false;
}

// A construction without a price cannot be paid; the missing price was reported when the shop was read.
bool CanPay(int32_t id, int32_t level)
{
    // Checked first so an unpriced construction never reaches CanAfford; any exception CanAfford
    // throws also counts as unpayable.
    if (!HasPrice(id, level)) return false;
    try {
        return GetConstructionRes().CanAfford(id, level);
    } catch (const std::exception&) {
        return false;
    }
}

// Highest level of a construction; 0 for one the catalogue does not know.
int32_t TopLevel(const CityConstruct& c) { return std::max(c.level_count, 1) - 1; }

// What building a construction gives beyond the city itself: the player's saved city, the
// construction's citizens and the ball it brings.
void RecordBuilt(const CCity& city, const CityConstruct& before)
{
    // Called for upgrades as well as first purchases; before is the construction as it was before
    // the city bought it.
    g_User.BuyConstruction(before.id);
    // The saved record follows the city, also for a construction the file builds from the start.
    if (const CityConstruct* now = city.FindConstruction(before.id))
        g_User.Game().city[before.id] = CityEntry{true, now->upgrade};
    GetPeople().SetCanExist(before.id);
    // before.bought is the state before this purchase, so the ball is made available only on the
    // first build, never on an upgrade.
    if (!before.bought && before.brings_ball) GetBallsDepot().SetAvailable(before.ball_graph_type, before.ball_available);
}

} // namespace

std::string CCity::LabelText(const std::string& alias) const
{
    // An empty alias gives empty text without any lookup; a label function set in _labels replaces
    // the text keeper.
    if (alias.empty()) return std::string();
    if (_labels) return _labels(alias);
    return CTextKeeper::Instance().GetLabel(alias).text;
}

void CCity::Load(const CXMLNode& shop)
{
    // Everything is cleared first, so a second Load keeps nothing from an earlier shop; an invalid
    // node leaves an empty city with one content error.
    _epoches.clear();
    _bonus_constructs.clear();
    _bonus_title.clear();
    _ids.clear();
    _current_epoch = 0;
    _all_complete = false;
    _content_errors = 0;
    if (!shop.IsValid()) {
        GetLog().Error("Error: the shop has no \"Shop\" element; the city sells nothing.");
        ++_content_errors;
        return;
    }

    // doubled makes each repeated id logged once; _ids keeps the place of the last listing, so for
    // id 5 in epochs 1 and 3, Find(5) returns the epoch 3 entry and the first is never bought.
    std::set<int32_t> doubled;
    auto enter = [&](int32_t id, Place place) {
        if (_ids.count(id) && doubled.insert(id).second) {
            GetLog().Error("Error: construction %d is listed more than once in the shop; only the last one can be bought.", id);
            ++_content_errors;
        }
        _ids[id] = place;
    };

    const CXMLNodeList episode_nodes = shop.SelectNodes("Episode");
    // Loading goes on without epochs, so the bonus constructions are still read.
    if (episode_nodes.GetLength() == 0) {
        zf::ReportFailedCheck("episode_nodes.IsValid()", __FILE__, __LINE__);
        ++_content_errors;
    }
    for (int e = 0; e < episode_nodes.GetLength(); ++e) {
        const CXMLNode node = episode_nodes.GetItem(e);
        CityEpoch epoch;
        epoch.title_alias = node.GetAttribute("epoch_title");
        epoch.title = LabelText(epoch.title_alias);
        // kNoBackground marks a background that BuyConstruction leaves unchanged in the game slot.
        epoch.background = node.GetIntAttribute("background", kNoBackground);
        epoch.bonus_background = node.GetIntAttribute("bonus_background", kNoBackground);
        epoch.help_limit_01 = node.GetIntAttribute("help_limit_01", 0);
        epoch.help_limit_03 = node.GetIntAttribute("help_limit_03", 0);
        epoch.help_default_page_01 = node.GetIntAttribute("help_default_page_01", 0);
        epoch.help_default_page_03 = node.GetIntAttribute("help_default_page_03", 0);
        epoch.music = ReadMusic(node, "Music");
        epoch.bonus_music = ReadMusic(node, "BonusMusic");
        const CXMLNodeList list = node.SelectNodes("Construction");
        for (int i = 0; i < list.GetLength(); ++i) {
            const CXMLNode cn = list.GetItem(i);
            CityConstruct c;
            c.id = cn.GetIntAttribute("id", 0);
            c.background = cn.GetIntAttribute("background", kNoBackground);
            c.bonus_background = cn.GetIntAttribute("bonus_background", kNoBackground);
            c.start_bought = cn.GetBoolAttribute("buy", false);
            c.start_upgrade = cn.GetIntAttribute("upgrade_id", 0);
            c.music = ReadMusic(cn, "Music");
            c.bonus_music = ReadMusic(cn, "BonusMusic");
            // i becomes the construction's index because every construction of the list is pushed,
            // in order.
            enter(c.id, Place{false, e, i});
            epoch.constructs.push_back(std::move(c));
        }
        _epoches.push_back(std::move(epoch));
    }

    const CXMLNodeList bonus_nodes = shop.SelectNodes("Bonus");
    if (bonus_nodes.GetLength() == 0) {
        zf::ReportFailedCheck("bonus_nodes.IsValid()", __FILE__, __LINE__);
        ++_content_errors;
    }
    for (int b = 0; b < bonus_nodes.GetLength(); ++b) {
        const CXMLNode node = bonus_nodes.GetItem(b);
        // Each Bonus element overwrites the title, so only the last one's title is kept, while
        // constructions of every Bonus element accumulate.
        _bonus_title = LabelText(node.GetAttribute("epoch_title"));
        const CXMLNodeList list = node.SelectNodes("Construction");
        for (int i = 0; i < list.GetLength(); ++i) {
            CityConstruct c;
            c.id = list.GetItem(i).GetIntAttribute("id", 0);
            c.start_bought = list.GetItem(i).GetBoolAttribute("buy", false);
            // The current size is the index the construction gets once it is pushed on the next
            // line.
            enter(c.id, Place{true, 0, static_cast<int>(_bonus_constructs.size())});
            _bonus_constructs.push_back(std::move(c));
        }
    }

    // Must run before the start state is copied below, because it clamps start_upgrade into the
    // catalogue's range.
    ValidateContent();
    for (CityEpoch& epoch : _epoches) {
        for (CityConstruct& c : epoch.constructs) {
            c.bought = c.start_bought;
            c.upgrade = c.start_upgrade;
        }
        // An epoch without constructions counts as complete, since all_of over an empty list is
        // true.
        UpdateEpochComplete(epoch);
    }
    for (CityConstruct& c : _bonus_constructs) {
        c.bought = c.start_bought;
        c.upgrade = c.start_upgrade;
    }
    ApplyCompletionRule();
}

void CCity::TakeCatalogueEntries(CityConstruct& c)
{
    // An id the catalogue lacks leaves level_count as it was; ValidateContent then reports it when
    // that is below 1.
    const ConstructionInfo* info = GetConstructDepot().Find(c.id);
    if (!info) return;
    c.brings_ball = info->brings_ball;
    c.ball_graph_type = info->ball_graph_type;
    c.ball_available = info->ball_available;
    c.level_count = info->GetLevelCount();
}

// Every fault of the shop's content is logged once, by construction id, while the game starts.
void CCity::ValidateContent()
{
    // One set per fault kind, so an id listed in several places is logged once for each kind of
    // fault.
    std::set<int32_t> unknown, unpriced, too_high;
    auto check = [&](CityConstruct& c, bool sold, int epoch) {
        TakeCatalogueEntries(c);
        if (c.level_count < 1) {
            if (unknown.insert(c.id).second) {
                GetLog().Error("Error: construction %d of the shop (%s) has no levels in the construction catalogue.",
                               c.id, sold ? ("epoch " + std::to_string(epoch + 1)).c_str() : "bonus");
                ++_content_errors;
            }
        }
        // With level_count 3, TopLevel is 2: a start level of 5 is logged and clamped to 2. With
        // level_count 0, TopLevel is 0 and any nonzero start level becomes 0.
        if (c.start_upgrade < 0 || c.start_upgrade > TopLevel(c)) {
            if (too_high.insert(c.id).second) {
                GetLog().Error("Error: construction %d of the shop starts at level %d, the catalogue has %d level(s); level %d is used.",
                               c.id, c.start_upgrade, std::max(c.level_count, 0),
                               std::clamp(c.start_upgrade, 0, TopLevel(c)));
                ++_content_errors;
            }
            c.start_upgrade = std::clamp(c.start_upgrade, 0, TopLevel(c));
        }
        // Bonus constructions are given, not sold.
        if (!sold) return;
        // Every level from 0 to TopLevel needs a price record; only the first missing level of an
        // id is logged.
        for (int32_t level = 0; level <= TopLevel(c); ++level) {
            if (HasPrice(c.id, level)) continue;
            if (unpriced.insert(c.id).second) {
                GetLog().Error("Error: construction %d of the shop has no price for level %d in the price table; it cannot be bought.",
                               c.id, level);
                ++_content_errors;
            }
        }
    };
    for (size_t e = 0; e < _epoches.size(); ++e) {
        // The empty epoch is still kept and counts as complete.
        if (_epoches[e].constructs.empty()) {
            GetLog().Error("Error: epoch %d of the shop has no constructions.", static_cast<int>(e) + 1);
            ++_content_errors;
        }
        for (CityConstruct& c : _epoches[e].constructs) check(c, true, static_cast<int>(e));
    }
    for (CityConstruct& c : _bonus_constructs) check(c, false, 0);
}

void CCity::Reset()
{
    // Only progress is cleared; the start state is not applied here, _ids and catalogue fields
    // stay as Load set them.
    for (CityEpoch& epoch : _epoches) {
        for (CityConstruct& c : epoch.constructs) {
            c.bought = false;
            c.upgrade = 0;
        }
        epoch.complete = false;
    }
    for (CityConstruct& c : _bonus_constructs) {
        c.bought = false;
        c.upgrade = 0;
    }
    _current_epoch = 0;
    _all_complete = false;
}

void CCity::LoadProgress(const CityConstructions& city)
{
    Reset();
    // What the file builds from the start stays built even when the saved city does not list it.
    auto start = [](CityConstruct& c) {
        if (!c.start_bought) return;
        c.bought = true;
        c.upgrade = c.start_upgrade;
    };
    for (CityEpoch& epoch : _epoches)
        for (CityConstruct& c : epoch.constructs) start(c);
    for (CityConstruct& c : _bonus_constructs) start(c);

    // A saved entry overwrites both fields, so an entry with bought false unbuilds even a
    // construction the file builds from the start.
    for (const auto& [id, entry] : city) {
        CityConstruct* c = Find(id);
        if (!c) {
            GetLog().Warning("Warning: the saved city holds construction %d, which the shop does not sell; it is left out.", id);
            continue;
        }
        c->bought = entry.bought;
        // For example, a saved level 4 with level_count 3 becomes level 2, with a warning.
        c->upgrade = std::clamp(entry.upgrade, 0, TopLevel(*c));
        if (c->upgrade != entry.upgrade)
            GetLog().Warning("Warning: the saved city holds construction %d at level %d; level %d is used.", id,
                             entry.upgrade, c->upgrade);
    }
    for (CityEpoch& epoch : _epoches) UpdateEpochComplete(epoch);
    ApplyCompletionRule();
}

void CCity::UpdateEpochComplete(CityEpoch& epoch)
{
    epoch.complete = std::all_of(epoch.constructs.begin(), epoch.constructs.end(),
                                 [](const CityConstruct& c) { return c.bought; });
}

void CCity::ApplyCompletionRule()
{
    // The current epoch is the last one with any bought construction, moved on by one if that
    // epoch is complete. With three epochs, epoch 0 complete and one construction bought in epoch
    // 1, it is 1; if epoch 2 is complete, 3 is past the end, so it becomes 2 and _all_complete is
    // set. With nothing bought and epoch 0 empty, epoch 0 counts complete and the current epoch
    // becomes 1.
    _current_epoch = 0;
    for (size_t e = 0; e < _epoches.size(); ++e) {
        const auto& list = _epoches[e].constructs;
        if (std::any_of(list.begin(), list.end(), [](const CityConstruct& c) { return c.bought; }))
            _current_epoch = static_cast<int>(e);
    }
    if (_epoches.empty()) return;
    if (_epoches[static_cast<size_t>(_current_epoch)].complete) ++_current_epoch;
    // _all_complete is only ever set here, never cleared; Load and Reset clear it before calling
    // this.
    if (_current_epoch >= GetEpochCount()) {
        _current_epoch = GetEpochCount() - 1;
        _all_complete = true;
    }
}

const CityConstruct* CCity::FindConstruction(int32_t id) const
{
    // The const is cast away only to share Find; the result is returned as a const pointer.
    return const_cast<CCity*>(this)->Find(id);
}

CityConstruct* CCity::Find(int32_t id)
{
    // The places in _ids point into the vectors Load filled; they hold only as long as those
    // vectors are not resized.
    const auto it = _ids.find(id);
    if (it == _ids.end()) return nullptr;
    const Place& p = it->second;
    if (p.is_bonus) return &_bonus_constructs[static_cast<size_t>(p.index)];
    return &_epoches[static_cast<size_t>(p.epoch)].constructs[static_cast<size_t>(p.index)];
}

const CityEpoch* CCity::FindEpoch(int epoch) const
{
    if (epoch < 0 || epoch >= GetEpochCount()) return nullptr;
    return &_epoches[static_cast<size_t>(epoch)];
}

int CCity::GetConstructionCount(int epoch) const
{
    const CityEpoch* e = FindEpoch(epoch);
    return e ? static_cast<int>(e->constructs.size()) : 0;
}

// Returns a copy, so changes to it never reach the city; an out-of-range index gives a default
// construction after the failed check.
CityConstruct CCity::GetConstruction(int i_epoch, int i_construct) const
{
    const CityEpoch* epoch = FindEpoch(i_epoch);
    if (!epoch) {
        zf::ReportFailedCheck("i_epoch < epoches.size()", __FILE__, __LINE__);
        return CityConstruct();
    }
    if (i_construct < 0 || i_construct >= static_cast<int>(epoch->constructs.size())) {
        zf::ReportFailedCheck("i_construct < epoches[i_epoch].constructs.size()", __FILE__, __LINE__);
        return CityConstruct();
    }
    return epoch->constructs[static_cast<size_t>(i_construct)];
}

CityConstruct CCity::GetBonusConstruction(int i_construct) const
{
    if (i_construct < 0 || i_construct >= GetBonusCount()) {
        zf::ReportFailedCheck("i_construct < bonus_constructs.size()", __FILE__, __LINE__);
        return CityConstruct();
    }
    return _bonus_constructs[static_cast<size_t>(i_construct)];
}

bool CCity::IsEpochComplete(int i_epoch) const
{
    const CityEpoch* epoch = FindEpoch(i_epoch);
    if (!epoch) {
        zf::ReportFailedCheck("i_epoch < epoches.size()", __FILE__, __LINE__);
        return false;
    }
    return epoch->complete;
}

// Neither checks nor charges a price; callers do that. With level_count 3, successive calls buy at
// level 0, then raise the level to 1 and 2, then return false.
bool CCity::BuyConstruction(int32_t id)
{
    const auto it = _ids.find(id);
    if (it == _ids.end()) {
        GetLog().Error("Error: construction %d is not sold in the shop; nothing is bought.", id);
        return false;
    }
    CityConstruct& c = *Find(id);
    if (c.bought) {
        // Upgrades return early, so epoch completion and _all_complete are only recomputed on a
        // first purchase.
        if (c.upgrade + 1 >= c.level_count) return false;
        ++c.upgrade;
        return true;
    }
    c.bought = true;
    c.upgrade = 0;
    // A bonus construction never affects epoch completion. _current_epoch is not moved here;
    // ApplyCompletionRule is not called.
    if (!it->second.is_bonus) UpdateEpochComplete(_epoches[static_cast<size_t>(it->second.epoch)]);
    _all_complete = !_epoches.empty() &&
                    std::all_of(_epoches.begin(), _epoches.end(), [](const CityEpoch& e) { return e.complete; });
    return true;
}

int32_t CCity::GetBackground(int epoch, int i) const
{
    const CityEpoch* e = FindEpoch(epoch);
    if (!e) return kNoBackground;
    // An index outside the epoch, such as -1, gives the epoch's own background; the same holds for
    // the three getters below.
    if (i >= 0 && i < static_cast<int>(e->constructs.size())) return e->constructs[static_cast<size_t>(i)].background;
    return e->background;
}

int32_t CCity::GetBonusBackground(int epoch, int i) const
{
    const CityEpoch* e = FindEpoch(epoch);
    if (!e) return kNoBackground;
    if (i >= 0 && i < static_cast<int>(e->constructs.size())) return e->constructs[static_cast<size_t>(i)].bonus_background;
    return e->bonus_background;
}

MusicTrack CCity::GetMusic(int epoch, int i) const
{
    const CityEpoch* e = FindEpoch(epoch);
    if (!e) return MusicTrack();
    if (i >= 0 && i < static_cast<int>(e->constructs.size())) return e->constructs[static_cast<size_t>(i)].music;
    return e->music;
}

MusicTrack CCity::GetBonusMusic(int epoch, int i) const
{
    const CityEpoch* e = FindEpoch(epoch);
    if (!e) return MusicTrack();
    if (i >= 0 && i < static_cast<int>(e->constructs.size())) return e->constructs[static_cast<size_t>(i)].bonus_music;
    return e->bonus_music;
}

int32_t CCity::GetHelpLimit01(int epoch) const
{
    const CityEpoch* e = FindEpoch(epoch);
    // An unknown epoch gives 1, while a missing attribute gives 0.
    return e ? e->help_limit_01 : 1;
}

int32_t CCity::GetHelpLimit03(int epoch) const
{
    const CityEpoch* e = FindEpoch(epoch);
    return e ? e->help_limit_03 : 1;
}

int32_t CCity::GetHelpDefaultPage01(int epoch) const
{
    const CityEpoch* e = FindEpoch(epoch);
    return e ? e->help_default_page_01 : 1;
}

int32_t CCity::GetHelpDefaultPage03(int epoch) const
{
    const CityEpoch* e = FindEpoch(epoch);
    return e ? e->help_default_page_03 : 1;
}

bool LoadCity(CCity& city, const std::string& path)
{
    try {
        const CXMLFile file(path);
        // The first Shop element anywhere in the file is used.
        city.Load(file.SelectSingleNode("//Shop"));
        return true;
    } catch (const std::exception& e) {
        GetLog().Error("Error: the shop of '%s' cannot be read (%s); the city sells nothing.", path.c_str(), e.what());
        // On failure the city is still loaded, from an invalid node, so it ends up empty rather
        // than keeping an older shop.
        city.Load(CXMLNode());
        return false;
    }
}

// Reads the ids without a CCity; an unreadable or unparsable file gives an empty set, and a
// construction without an id adds 0.
std::set<int32_t> ReadShopConstructionIds(const std::string& path)
{
    std::set<int32_t> ids;
    ByteVector bytes;
    if (!CFileSystem::Instance().ReadFile(path, bytes)) return ids;
    try {
        CXMLFile file;
        file.LoadXml(bytes);
        for (const char* xpath : {"//Shop/Episode/Construction", "//Shop/Bonus/Construction"}) {
            const CXMLNodeList list = file.SelectNodes(xpath);
            for (int i = 0; i < list.GetLength(); ++i) ids.insert(list.GetItem(i).GetIntAttribute("id", 0));
        }
    } catch (const std::exception&) {
        ids.clear();
    }
    return ids;
}

CityScrollParams ReadScrollParams(const CXMLNode& scroll)
{
    CityScrollParams p;
    // An invalid node gives the struct's own defaults.
    if (!scroll.IsValid()) return p;
    // For example, min_speed 0 becomes 1, speed changes below 0.1 become 0.1, and brake_at_percent
    // 80 becomes 50.
    p.min_speed = static_cast<float>(std::max(scroll.GetIntAttribute("min_speed", 1), 1));
    p.inc_speed = std::max(scroll.GetFloatAttribute("inc_speed", 1.0f), 0.1f);
    p.dec_speed = std::max(scroll.GetFloatAttribute("dec_speed", 1.0f), 0.1f);
    // Uses p.min_speed computed above, so max_speed is never below min_speed.
    p.max_speed = std::max(static_cast<float>(scroll.GetIntAttribute("max_speed", 50)), p.min_speed);
    p.brake_percent = static_cast<float>(std::clamp(scroll.GetIntAttribute("brake_at_percent", 10), 0, 50));
    return p;
}

CityScrollParams LoadScrollParams(const std::string& path)
{
    try {
        const CXMLFile file(path);
        const CXMLNode node = file.SelectSingleNode("//Scroll");
        if (!node.IsValid()) GetLog().Warning("Warning: '%s' has no \"Scroll\" element; the city scrolls at the default speeds.", path.c_str());
        return ReadScrollParams(node);
    } catch (const std::exception& e) {
        GetLog().Error("Error: the scroll parameters of '%s' cannot be read (%s).", path.c_str(), e.what());
        return CityScrollParams();
    }
}

// Offers the constructions of the current epoch, in shop order, so an item's index matches the
// index BuyConstruction takes.
std::vector<ShopItem> FillShop(const CCity& city)
{
    std::vector<ShopItem> items;
    const int epoch = city.GetCurrentEpoch();
    for (int i = 0; i < city.GetConstructionCount(epoch); ++i) {
        const CityConstruct c = city.GetConstruction(epoch, i);
        ShopItem item;
        item.construct_id = c.id;
        item.bought = c.bought;
        // The level shown is the next one to buy: an unbought construction shows 0, one at upgrade
        // 1 of 3 levels shows 2, and one at the top level stays at it.
        item.level = c.bought ? std::min(c.upgrade + 1, TopLevel(c)) : 0;
        // A construction the catalogue lacks (reported at start-up) is offered without a picture.
        const ConstructionInfo* info = GetConstructDepot().Find(c.id);
        // The description is taken only when the level exists in the catalogue.
        if (info && item.level < info->GetLevelCount()) item.description = info->levels[static_cast<size_t>(item.level)];
        item.state = c.bought ? sisBought : CanPay(c.id, 0) ? sisAffordable : sisTooExpensive;
        items.push_back(std::move(item));
    }
    return items;
}

// index is the construction's position in the current epoch, as in FillShop's list.
bool BuyConstruction(CCity& city, int index)
{
    const int epoch = city.GetCurrentEpoch();
    if (index < 0 || index >= city.GetConstructionCount(epoch)) {
        GetLog().Error("Error: the shop has no construction %d in epoch %d; nothing is bought.", index, epoch + 1);
        return false;
    }
    // c is a copy made before the purchase: it fixes the level to charge and lets RecordBuilt tell
    // a first build from an upgrade.
    const CityConstruct c = city.GetConstruction(epoch, index);
    int32_t level = 0;
    if (c.bought) {
        if (c.upgrade + 1 >= c.level_count) return false;   // fully upgraded
        level = c.upgrade + 1;
    }
    if (!CanPay(c.id, level)) {
        GetLog().Warning("Warning: try to buy construction when not sufficient resources.");
        return false;
    }
    // The price is read before the city changes, because the level comes from the state before the
    // purchase.
    const ResourceList price = GetConstructionRes().GetConstructionPrice(c.id, level);
    if (!city.BuyConstruction(c.id)) return false;
    // Resources are spent only after the city has taken the purchase, so a refused purchase costs
    // nothing.
    for (const auto& [type, amount] : price) GetResources().Spend(type, amount);
    RecordBuilt(city, c);

    CGameSlot& game = g_User.Game();
    // Applies to upgrades too: a construction with its own background replaces the slot's and
    // restarts bg_shows at 0.
    if (c.background != kNoBackground) {
        game.background = c.background;
        game.bg_shows = 0;
    }
    if (c.bonus_background != kNoBackground) game.bonus_background = c.bonus_background;
    if (!c.music.alias.empty()) g_User.SetMusic(c.music);
    if (!c.bonus_music.alias.empty()) g_User.SetBonusMusic(c.bonus_music);
    return true;
}

bool HasAffordableConstruction(const CCity& city)
{
    // Only unbought constructions at their level 0 price are counted; upgrades are not, and a
    // complete epoch gives false.
    const int epoch = city.GetCurrentEpoch();
    if (city.GetConstructionCount(epoch) == 0 || city.IsEpochComplete(epoch)) return false;
    for (int i = 0; i < city.GetConstructionCount(epoch); ++i) {
        const CityConstruct c = city.GetConstruction(epoch, i);
        if (!c.bought && CanPay(c.id, 0)) return true;
    }
    return false;
}

bool GrantConstruction(CCity& city, int32_t id)
{
    if (!city.FindConstruction(id)) {
        GetLog().Error("Error: a citizen's construction %d is not in the shop; nothing is granted.", id);
        return false;
    }
    // No price is charged and RecordBuilt is not called; a construction already bought is upgraded
    // one level instead.
    const bool changed = city.BuyConstruction(id);
    // The saved record never holds a level the city does not have.
    g_User.Game().city[id] = CityEntry{true, city.FindConstruction(id)->upgrade};
    return changed;
}

bool BuildBonusConstruction(CCity& city, int32_t& built_id)
{
    // Builds at most one bonus construction per call, the first unbought one in list order;
    // built_id is set only on success, and false means every bonus construction is already built.
    for (int i = 0; i < city.GetBonusCount(); ++i) {
        const CityConstruct c = city.GetBonusConstruction(i);
        if (c.bought) continue;
        if (!city.BuyConstruction(c.id)) return false;
        RecordBuilt(city, c);
        built_id = c.id;
        return true;
    }
    return false;
}
