// Shared set-up of the fuzz targets: the log goes to a scratch folder and is emptied now and then; the
// targets that play parts of the game run in the game's own folder, as the game does.
#pragma once

#include "engine/base/engine_log.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zf_fuzz {

inline void Setup()
{
    static const bool done = [] {
        if (!std::getenv("XDG_DATA_HOME")) {
            char tmpl[] = "/tmp/zf-fuzz-XXXXXX";
            if (::mkdtemp(tmpl)) ::setenv("XDG_DATA_HOME", tmpl, 1);
        }
        // Loose-file reads look in the current folder: make it an empty one.
        char work[] = "/tmp/zf-fuzz-cwd-XXXXXX";
        if (::mkdtemp(work) && ::chdir(work) != 0) std::abort();
        return true;
    }();
    (void)done;
    static unsigned runs = 0;
    if (++runs % 4096 == 0) ::truncate(GetLog().GetPath().c_str(), 0);
}

#ifdef ZF_GAME_DATA_DIR
// Enters the game's folder (the one the build was made from): its settings, bases, labels and textures
// are read from there, and nothing is written to it.
inline void EnterGameFolder()
{
    if (::chdir(ZF_GAME_DATA_DIR) != 0) std::abort();
}
#endif

} // namespace zf_fuzz
