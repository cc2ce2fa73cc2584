// The still-picture floor program on its own, for idle figures under a display (bench/idle_xvfb.sh).
// Usage: bench_still_picture PICTURE [window]
#include "still_picture.h"

#include <cstring>

int main(int argc, char** argv)
{
    const char* picture = argc > 1 ? argv[1] : ZF_GAME_DATA_DIR "/Textures/Menu/Splash.png";
    const bool windowed = argc > 2 && std::strcmp(argv[2], "window") == 0;
    return RunStillPicture(picture, windowed);
}
