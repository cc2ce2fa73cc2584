/*
 * Drives the city screen: Init loads the construction catalogue, the dialogs, the shop file and
 * the saved progress, in that order. Each frame scrolls the view, updates and draws the city and
 * the fireworks, then runs the dialogs and turns their results into cross-state transitions.
 * Purchases go through the shop functions on the city, then are saved and shown with a sound and a
 * scroll. CityScroll eases the view over a distance, speeding up and then braking near the end.
 */
#include "city/city_scene.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_input.h"
#include "engine/sound/engine_soundqueue.h"
#include "game/game_dialogs.h"
#include "game/game_hints.h"
#include "game/game_panels.h"
#include "player/player_profiles.h"
#include "player/player_scenes.h"
#include "player/player_slot.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kMusicFadeMs = 1500;

} // namespace

// ---------------------------------------------------------------------------------------------
// The automatic scroll

void CityScroll::Start(float distance)
{
    // A zero distance only sets remaining to 0, so the next Step ends any running scroll and moves
    // nothing.
    remaining = distance;
    if (distance == 0.0f) return;
    running = true;
    initial = distance;
    speed = distance < 0.0f ? -params.min_speed : params.min_speed;
    accumulator = 0.0f;
}

// Returns the speed planned by the previous call, then plans the next one: outside the brake zone
// speed rises, inside it speed falls, in whole pixels through the accumulator.
float CityScroll::Step()
{
    if (!running) return 0.0f;
    if (remaining == 0.0f) {
        running = false;
        return 0.0f;
    }
    const float moved = speed;
    remaining -= speed;
    // E.g. an initial 200 with brake_percent 10 brakes over the last 20 px; for a negative
    // distance brake is negative and the comparisons below are mirrored.
    const float brake = params.brake_percent * initial / 100.0f;
    if (remaining > 0.0f) {
        if (remaining > brake) {
            // With inc_speed 1 and the accumulator at 0, the first pass leaves it at exactly 1.0,
            // not above 1, so speed stays at min_speed; each later pass adds one pixel of speed,
            // up to max_speed.
            accumulator += params.inc_speed;
            while (accumulator > 1.0f) {
                speed += 1.0f;
                accumulator -= 1.0f;
            }
            speed = std::min(speed, params.max_speed);
        } else {
            accumulator -= params.dec_speed;
            while (accumulator < 1.0f) {
                speed -= 1.0f;
                accumulator += 1.0f;
            }
            speed = std::max(speed, params.min_speed);
        }
        // A step never goes past what is left, so the run lands exactly on zero.
        speed = std::min(speed, remaining);
    } else {
        if (remaining < brake) {
            accumulator -= params.inc_speed;
            while (accumulator < 1.0f) {
                speed -= 1.0f;
                accumulator += 1.0f;
            }
            speed = std::max(speed, -params.max_speed);
        } else {
            accumulator += params.dec_speed;
            while (accumulator > 1.0f) {
                speed += 1.0f;
                accumulator -= 1.0f;
            }
            if (-speed < params.min_speed) speed = -params.min_speed;
        }
        speed = std::max(speed, remaining);
    }
    if (remaining == 0.0f) running = false;
    return moved;
}

// ---------------------------------------------------------------------------------------------
// The scene

CCityScene::CCityScene() : AScene("City")
{
    // Ties each transition id, the value StartCrossState receives, to its name and its Crs
    // handler.
    RegisterCrossState(ccsStartRelax, "crsStartRelax", [this](bool s) { CrsStartRelax(s); });
    RegisterCrossState(ccsStartShop, "crsStartShop", [this](bool s) { CrsStartShop(s); });
    RegisterCrossState(ccsShopToRelax, "crsShopToRelax", [this](bool s) { CrsShopToRelax(s); });
    RegisterCrossState(ccsRelaxToShop, "crsRelaxToShop", [this](bool s) { CrsRelaxToShop(s); });
    RegisterCrossState(ccsShopToNextLevel, "crsShopToNextLevel", [this](bool s) { CrsShopToNextLevel(s); });
    RegisterCrossState(ccsRelaxToNextScene, "crsRelaxToNextScene", [this](bool s) { CrsRelaxToNextScene(s); });
    RegisterCrossState(ccsShopToPause, "crsShopToPause", [this](bool s) { CrsShopToPause(s); });
    RegisterCrossState(ccsPauseToShop, "crsPauseToShop", [this](bool s) { CrsPauseToShop(s); });
    RegisterCrossState(ccsPauseToHelp, "crsPauseToHelp", [this](bool s) { CrsPauseToHelp(s); });
    RegisterCrossState(ccsPauseToMenu, "crsPauseToMenu", [this](bool s) { CrsPauseToMenu(s); });
    RegisterCrossState(ccsHelpToShop, "crsHelpToShop", [this](bool s) { CrsHelpToShop(s); });
    RegisterCrossState(ccsBuyConstruct, "crsBuyConstruct", [this](bool s) { CrsBuyConstruct(s); });
    RegisterCrossState(ccsToNextEpoch, "crsToNextEpoch", [this](bool s) { CrsToNextEpoch(s); });
    RegisterCrossState(ccsAfterBuiltAllEpoches, "crsAfterBuiltAllEpoches", [this](bool s) { CrsAfterBuiltAllEpoches(s); });
    RegisterCrossState(ccsBuildBonusConstruct, "crsBuildBonusConstruct", [this](bool s) { CrsBuildBonusConstruct(s); });
    RegisterCrossState(ccsGameComplete, "crsGameComplete", [this](bool s) { CrsGameComplete(s); });
    RegisterCrossState(ccsGameWon, "crsGameWon", [this](bool s) { CrsGameWon(s); });
}

CCityScene::~CCityScene() = default;

CCityScene& GetCityScene()
{
    static CCityScene scene;
    return scene;
}

void CCityScene::SetGamePanels(CGameTopPanel* top, CPauseDialog* pause, CGameHelpDialog* help)
{
    _top = top;
    // The shop shares the top panel. Top, pause and help may be null, and each use below checks
    // for that.
    _shop.SetTopPanel(top);
    _pause = pause;
    _help = help;
}

bool CCityScene::Init()
{
    CLog& log = GetLog();
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Initializing CITY...");
    log.Message("Load constructions base...");
    // Reloaded before the city, whose Load takes ball entries and level counts from this
    // catalogue.
    GetConstructDepot().Clear();
    GetConstructDepot().Load();

    log.Message("Creating interface panels:");
    // A dialog that fails to read stops the rest of this file's dialogs; the error is logged and
    // Init still returns true.
    try {
        const CXMLFile file(kDialogsFile);
        auto load = [&](const char* line, CBaseDialog& dialog, const char* path) {
            log.Message(line);
            dialog.Load(file.SelectSingleNode(path));
        };
        load("shop panel...", _shop, "//Dialogs/ShopDialog");
        load("epoch complete dialog...", _epoch_complete, "//Dialogs/EpochCompleteDialog");
        load("all epoch complete dialog...", _all_complete, "//Dialogs/EpochAllCompleteDialog");
        load("game end warning dialog...", _warning, "//Dialogs/GameEndWarningDialog");
        load("game complete dialog...", _game_complete, "//Dialogs/GameCompleteFailDialog");
        load("game won dialog...", _game_won, "//Dialogs/GameCompleteWonDialog");
    } catch (const std::exception& e) {
        log.Error("Error: the city's dialogs cannot be read from %s (%s).", kDialogsFile, e.what());
    }
    // The relax dialog has its own file and try, so a fault there leaves the other dialogs loaded.
    try {
        const CXMLFile menu(kMenuDialogsFile);
        log.Message("relax dialog...");
        _relax.Load(menu.SelectSingleNode("//Dialogs/RelaxDialog"));
    } catch (const std::exception& e) {
        log.Error("Error: the relax dialog cannot be read from %s (%s).", kMenuDialogsFile, e.what());
    }

    log.Message("Init city data...");
    _view.ResetVisualization();
    log.Message("Load default city...");
    // The shop file's start state comes first; the saved progress is laid over it further down.
    LoadCity();
    log.Message("Load scroll parameters...");
    _scroll.params = LoadScrollParams();
    log.Message("Init misc resources...");
    _lower_fader.Init(kFaderStep);
    _upper_fader.Init(kFaderStep);
    LoadCityProgress(g_User.Game());
    log.MessageBold("CITY initialized.");
    return true;
}

void CCityScene::Destroy()
{
    CLog& log = GetLog();
    log.Message("Destroying CITY...");
    log.Message("Destroy interface panels:");
    auto clear = [&](const char* line, CBaseDialog& dialog) {
        log.Message(line);
        dialog.HideImmediately();
        dialog.ClearControls();
    };
    clear("shop panel...", _shop);
    clear("epoch complete dialog...", _epoch_complete);
    clear("all epoch complete dialog...", _all_complete);
    clear("game end warning dialog...", _warning);
    clear("game complete dialog...", _game_complete);
    clear("game won dialog...", _game_won);
    clear("relax dialog...", _relax);
    log.Message("Destroy city data...");
    _salute.Clear();
    _view.Release();
    log.MessageBold("CITY destroyed.");
}

void CCityScene::LoadCity()
{
    ::LoadCity(_city);
    // ::LoadCity names the free function, not this member.
    RebuildView();
}

void CCityScene::LoadCityProgress(const CGameSlot& game)
{
    _city.LoadProgress(game.city);
    RebuildView();
}

void CCityScene::RebuildView()
{
    // Epoch constructions come in epoch order, then the bonus ones flagged true; one not bought
    // passes -1 as its upgrade.
    std::vector<CityViewEntry> entries;
    for (int epoch = 0; epoch < _city.GetEpochCount(); ++epoch)
        for (int i = 0; i < _city.GetConstructionCount(epoch); ++i) {
            const CityConstruct c = _city.GetConstruction(epoch, i);
            entries.push_back(CityViewEntry{c.id, c.bought ? c.upgrade : -1, false});
        }
    for (int i = 0; i < _city.GetBonusCount(); ++i) {
        const CityConstruct c = _city.GetBonusConstruction(i);
        entries.push_back(CityViewEntry{c.id, c.bought ? c.upgrade : -1, true});
    }
    _view.BuildFromCity(entries);
}

bool CCityScene::GetEpochHelp(int epoch, EpochHelp& help) const
{
    // An epoch out of range leaves help untouched.
    if (epoch < 0 || epoch >= _city.GetEpochCount()) return false;
    help.limit_01 = _city.GetHelpLimit01(epoch);
    help.limit_03 = _city.GetHelpLimit03(epoch);
    help.default_page_01 = _city.GetHelpDefaultPage01(epoch);
    help.default_page_03 = _city.GetHelpDefaultPage03(epoch);
    return true;
}

void CCityScene::GrantConstruction(int construct_id)
{
    // The view follows only when the grant changed the city; no sound, scroll or save happens
    // here.
    if (::GrantConstruction(_city, construct_id)) _view.SetConstructionUpgrade(construct_id, false);
}

void CCityScene::Enter()
{
    CLog& log = GetLog();
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Entering CITY loop...");
    if (_lower_fader.GetSprite()) _lower_fader.GetSprite()->SetAlpha(255);
    if (_upper_fader.GetSprite()) _upper_fader.GetSprite()->SetAlpha(0);
    _music = g_User.GetPlayingMusic();
    // Resumes the player's music with the same fade Leave uses; an empty alias plays nothing.
    if (!_music.alias.empty()) g_SoundQueue.StartMusic(_music, kMusicFadeMs, 100);
    SetNextScene("");
    SetResult(srRunning);
    SetTransition(0);
    SetState(cssEntering);
    // A city_start_state of 3 opens in the relax view; any other value opens the shop.
    StartCrossState(GetGlobalVars().GetInt("city_start_state") == 3 ? ccsStartRelax : ccsStartShop);
}

void CCityScene::Leave()
{
    if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kMusicFadeMs, 0);
    GetHintsManager().HideActive();
    // The menu and the game do not show the constructions: their pictures go until the next draw.
    _view.ReleasePictures();
    GetLog().MessageBold("Leaving CITY loop.");
}

void CCityScene::PostFrame()
{
    // Worked out after each frame for the next; zero outside relax and shop or without a mouse.
    _scroll.edge_step = 0;
    if ((_state == cssRelax || _state == cssShop) && g_Mouse)
        _scroll.edge_step = _view.GetEdgeScrollStep(g_Mouse->GetX(), g_Mouse->GetY());
}

void CCityScene::OnKeyDown(int vk)
{
    const int key = vk & 0xFFFF;
    if (_state == cssRelax) _relax.OnKey(key);
    // Return closes a tutorial bubble, as in a level.
    if (key == kVkReturn && GetHintsManager().IsActive()) GetHintsManager().Dismiss();
    // Escape steps back: shop to pause, pause to shop only when the pause dialog can close, help
    // to shop.
    if (key != kVkEscape) return;
    if (_state == cssShop) StartCrossState(ccsShopToPause);
    else if (_state == cssPaused && _pause && _pause->CanClose()) StartCrossState(ccsPauseToShop);
    else if (_state == cssHelp) StartCrossState(ccsHelpToShop);
}

void CCityScene::OnCrossStateStart(int /*id*/)
{
    // Every transition begins with the system cursor shown and set to the default one.
    if (g_Mouse) {
        g_Mouse->ShowSystemCursor(true);
        g_Mouse->SelectCursor("default");
    }
}

void CCityScene::Frame()
{
    // Scrolling first makes this frame draw at the new position.
    ScrollStep();
    GetGameScene().StepCounters();
    _view.SetInputEnabled(_state == cssRelax || _state == cssShop);
    _view.UpdateConstructions();
    _view.SetHoverEnabled(_state == cssRelax || (_state == cssShop && _shop.IsShown() && !_shop.IsMouseOver()));
    _salute.Update();
    _view.Draw();
    // Drawn after the view so the fireworks show over the city; the upper fader comes last, over
    // everything.
    _salute.Render();
    ProcessDialogs();
    StepCrossState();
    _upper_fader.Draw();
    g_SoundQueue.Update();
}

void CCityScene::ScrollStep()
{
    if (_scroll.edge_step != 0) _view.Scroll(float(_scroll.edge_step), 0.0f);
    const float step = _scroll.Step();
    if (step != 0.0f) _view.Scroll(step, 0.0f);
}

void CCityScene::ProcessDialogs()
{
    // Gives 0 while a dialog has nothing to report; a result is reset once read, so it starts only
    // one transition.
    auto take = [](CBaseDialog& dialog) {
        if (!dialog.Process()) return 0;
        const int result = dialog.GetResult();
        dialog.SetResult(0);
        return result;
    };
    if (_top) {
        const int result = take(*_top);
        // Top panel result 4 opens the pause, 5 the relax view.
        if (result == 4) StartCrossState(ccsShopToPause);
        else if (result == 5) StartCrossState(ccsShopToRelax);
    }
    const int shop = take(_shop);
    if (shop == 1) StartCrossState(ccsBuyConstruct);
    else if (shop == 3) StartCrossState(ccsShopToNextLevel);
    if (take(_relax) == 3) StartCrossState(_relax_exit);
    // Drawn after the top, shop and relax dialogs and before the pause and help ones.
    _lower_fader.Draw();
    if (_pause) {
        const int result = take(*_pause);
        if (result == prLeaveGame) StartCrossState(ccsPauseToMenu);
        else if (result == prBackToGame) StartCrossState(ccsPauseToShop);
        else if (result == prHelp) StartCrossState(ccsPauseToHelp);
    }
    if (_help && take(*_help) == hrExit) StartCrossState(ccsHelpToShop);
}

// ---------------------------------------------------------------------------------------------
// The shop

void CCityScene::FillShop() { _shop.SetItems(::FillShop(_city)); }

void CCityScene::ShowBuilt(int construct_id)
{
    _view.SetConstructionUpgrade(construct_id, true);
    g_SoundQueue.QueueSound("constr_built");
    // The top panel's figures count down to what is left.
    GetGameScene().ApplyPendingGains(false);
    ScrollToConstruction(construct_id);
}

bool CCityScene::BuyConstruction()
{
    // Checked here too, since the construction's id must be read before the purchase for the view,
    // sound and scroll that follow.
    const int index = static_cast<int>(_shop.GetSelected());
    if (index < 0 || index >= _city.GetConstructionCount(_city.GetCurrentEpoch())) return false;
    const int id = _city.GetConstruction(_city.GetCurrentEpoch(), index).id;
    if (!::BuyConstruction(_city, index)) return false;
    // A purchase is kept at once; one that completes its epoch is kept by the epoch change that
    // follows, in the same save as the epoch it opens.
    if (!_city.IsEpochComplete(_city.GetCurrentEpoch())) SaveGame(kCurrentGameSlot);
    ShowBuilt(id);
    // Refilled so the bought and affordable marks follow the new resources.
    FillShop();
    return true;
}

bool CCityScene::HasAffordableConstruction() const { return ::HasAffordableConstruction(_city); }

bool CCityScene::BuildBonusConstruction()
{
    int32_t id = 0;
    if (!::BuildBonusConstruction(_city, id)) return false;
    // A bonus build is always saved at once; the shop is not refilled.
    SaveGame(kCurrentGameSlot);
    ShowBuilt(id);
    return true;
}

void CCityScene::ScrollToConstruction(int construct_id) { _scroll.Start(_view.GetScrollDistanceTo(construct_id)); }
