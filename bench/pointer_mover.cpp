// Moves the X server's pointer as another program would (a tablet driver, a remote desktop, a
// script), for bench/pointer_xvfb.sh: MOVES times to a random place of the screen, a random pause of
// 300 to 600 ms before each, and after each move is done by the server prints "moved NS" (the wall
// clock in ns since the epoch). Usage: zf-pointer-mover MOVES [warp|xtest] (DISPLAY names the
// display): "warp" moves it as a program does (the default), "xtest" as an input device would (the
// way xdotool and remote desktops move it, through the XTEST extension's library when installed).
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <random>

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? std::atoi(argv[1]) : 40;
    const bool xtest = argc > 2 && !std::strcmp(argv[2], "xtest");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    FakeMotion fake_motion = nullptr;
    if (xtest) {
        void* library = dlopen("libXtst.so.6", RTLD_NOW);
        fake_motion = library ? reinterpret_cast<FakeMotion>(dlsym(library, "XTestFakeMotionEvent")) : nullptr;
        if (!fake_motion) {
            std::fprintf(stderr, "no XTEST library (libXtst.so.6)\n");
            return 1;
        }
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
    std::mt19937 random(12345);
    for (int i = 0; i < moves; ++i) {
        const timespec pause {0, long(300 + random() % 300) * 1000000L};
        nanosleep(&pause, nullptr);
        const int x = w / 8 + int(random() % unsigned(w * 3 / 4));
        const int y = h / 8 + int(random() % unsigned(h * 3 / 4));
        if (fake_motion) fake_motion(display, screen, x, y, 0);
        else XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
        XSync(display, False);   // the server has moved it
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("moved %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
