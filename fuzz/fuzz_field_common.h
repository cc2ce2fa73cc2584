// Shared set-up of the field's fuzz targets: the game's own folder, its graph bases, ball types and
// labels read once.
#pragma once

#include "field/balls/field_ballsdepot.h"
#include "field/config/field_config.h"
#include "field/graph/field_graphbase.h"
#include "fuzz_common.h"

#include "engine/text/engine_langtext.h"

namespace zf_fuzz {

inline void SetupField()
{
    Setup();
    static const bool done = [] {
        // The game's folder as the game starts in it: its graph bases and ball types, the people the
        // field tells of chains, and the language whose labels the field's popups write with.
        EnterGameFolder();
        CTextKeeper::Instance().SelectLanguage(0);
        ReloadGraphBases();
        GetBallsDepot().Load();
        return true;
    }();
    (void)done;
}

} // namespace zf_fuzz
