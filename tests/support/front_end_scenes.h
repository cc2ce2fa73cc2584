// What the front end's scene fixtures share: a new player as the scenes are built for one, and the
// game and city scenes built once, as the program builds them.
#pragma once

#include "city/city_scene.h"
#include "engine/base/engine_userfolder.h"
#include "engine/particles/engine_pyro2.h"
#include "game/game_game.h"
#include "game/game_hints.h"
#include "player/player_prices.h"
#include "player/player_profiles.h"
#include "player/player_slot.h"
#include "player/player_user.h"

#include <filesystem>

namespace zftest {

// A new player `name` with a new game who sees no hints and has passed the smart test; the only
// profile there is.
inline void StartNewPlayer(const char* name)
{
    std::filesystem::remove(UserFilePath("Profiles.xml"));
    g_Profiles = CProfiles();
    g_Profiles.AddProfile(name);
    g_User = CUser();
    g_User.LoadFromProfile(g_Profiles.GetProfile(name), kCurrentGameSlot);
    g_User.NewGame();
    g_User.Settings().not_show_hints = true;
    g_User.Settings().pass_smart_test = true;
}

// The particles, hints, prices and promotions loaded and the game and city scenes made; the city
// borrows the game's top panel, pause and help dialogs. Whether both were made.
inline bool BuildGameAndCity()
{
    InitPyro("Textures\\Pyro\\PyroDemo2.pyro");
    GetHintsManager().Load();
    GetConstructionRes().Load();
    GetPromotions().Load();
    CGameScene& game = GetGameScene();
    const bool ready = game.Init() && GetCityScene().Init();
    GetCityScene().SetGamePanels(&game.GetTopPanel(), &game.GetPauseDialog(), &game.GetHelpDialog());
    game.SetCityFacts(&GetCityScene());
    return ready;
}

} // namespace zftest
