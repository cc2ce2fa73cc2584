// Counts the frames a program presents, for bench/idle_xvfb.sh: loaded with LD_PRELOAD, it passes
// SDL_RenderPresent and SDL_UpdateWindowSurfaceRects on and adds one per call to an 8-byte counter
// in the file named by ZF_PRESENT_COUNT_FILE (mapped, so a reader sees it at any moment). With
// ZF_PRESENT_TIMES_FILE it also appends each present's time to that file, one a line, in
// microseconds of the monotonic clock (std::chrono::steady_clock's), for bench/fade_gaps.sh.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

namespace {

volatile uint64_t* Counter()
{
    static volatile uint64_t* at;
    static int tried;
    if (!tried) {
        tried = 1;
        const char* path = getenv("ZF_PRESENT_COUNT_FILE");
        int fd = path ? open(path, O_RDWR | O_CREAT, 0644) : -1;
        if (fd >= 0 && ftruncate(fd, 8) == 0) {
            void* p = mmap(NULL, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) at = static_cast<volatile uint64_t*>(p);
        }
        if (fd >= 0) close(fd);
    }
    return at;
}

FILE* TimesFile()
{
    static FILE* file;
    static int tried;
    if (!tried) {
        tried = 1;
        const char* path = getenv("ZF_PRESENT_TIMES_FILE");
        if (path) file = fopen(path, "a");
    }
    return file;
}

void Count()
{
    volatile uint64_t* c = Counter();
    if (c) *c = *c + 1;
    if (FILE* times = TimesFile()) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Flushed at once: the program may be ended by a signal at any moment.
        fprintf(times, "%lld\n", (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000);
        fflush(times);
    }
}

} // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using Present = void (*)(SDL_Renderer*);
    static Present next;
    if (!next) next = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    Count();
    next(renderer);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int n)
{
    using Update = int (*)(SDL_Window*, const SDL_Rect*, int);
    static Update next;
    if (!next) next = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    Count();
    return next(window, rects, n);
}

} // extern "C"
