// The still-picture floor program on its own, for the figures under a display (bench/idle_xvfb.sh,
// bench/idle_one_xvfb.sh).
// Usage: bench_still_picture [PICTURE] [window|full] [frames|animated]
//   frames: the picture is drawn again every 16 ms instead of once; animated: with moving sprites
//   over it, every 16 ms.
#include "still_picture.h"

#include <cstring>

int main(int argc, char** argv)
{
    const char* picture = argc > 1 ? argv[1] : ZF_GAME_DATA_DIR "/Textures/Menu/Splash.png";
    const bool windowed = argc > 2 && std::strcmp(argv[2], "window") == 0;
    const bool every_frame = argc > 3 && std::strcmp(argv[3], "frames") == 0;
    const bool animated = argc > 3 && std::strcmp(argv[3], "animated") == 0;
    return RunStillPicture(picture, windowed, every_frame, animated);
}
