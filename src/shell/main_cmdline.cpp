/*
 * Sorts the arguments into a game start, help, version or a bad argument, and answers the last
 * three before the game starts. AnswerCommandLine reads the arguments with ReadCommandLine, prints
 * UsageText or VersionText to the given streams and returns the exit code, or -1 when the caller
 * should go on to start the game.
 */
#include "shell/main_cmdline.h"

#include <cctype>
#include <cstring>

#ifndef ZF_VERSION
// A build that defines no version prints "Zerafine unknown" for --version.
#define ZF_VERSION "unknown"
#endif

namespace {

// A whole number as the test start reads one: an optional sign and digits.
bool IsNumber(const char* text)
{
    // The sign is skipped first, so a lone "+" or "-" reaches the empty check below and is
    // refused.
    if (*text == '+' || *text == '-') ++text;
    if (!*text) return false;
    for (; *text; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    return true;
}

// A fourth argument is refused even when it is a number.
constexpr int kMaxNumbers = 3;

} // namespace

ECommandLine ReadCommandLine(int argc, char** argv, std::string* bad)
{
    // An option is taken only as the sole argument; in "-h 1", "-h" fails the number check below
    // and is reported as bad.
    if (argc == 2) {
        const char* a = argv[1];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) return ECommandLine::clHelp;
        if (!std::strcmp(a, "-v") || !std::strcmp(a, "--version")) return ECommandLine::clVersion;
    }
    for (int i = 1; i < argc; ++i) {
        // For "1 2 3 4", i reaches 4, which is above 3, so "4" is the bad argument. With no
        // arguments at all the loop is skipped and the game runs.
        if (i > kMaxNumbers || !IsNumber(argv[i])) {
            if (bad) *bad = argv[i];
            return ECommandLine::clBad;
        }
    }
    return ECommandLine::clRun;
}

std::string UsageText()
{
    return "Usage: zerafine [EPISODE [LEVEL]]\n"
           "       zerafine --help | --version\n"
           "\n"
           "Drag chains through balls of one kind, clear the tiles before the time runs out, and build\n"
           "a town across seven epochs with what you earn.\n"
           "\n"
           "  EPISODE LEVEL   in test mode (keys=\"1\" in the Options element of Config.xml), start\n"
           "                  straight into that level, both counted from 0 (a third number is\n"
           "                  ignored); without test mode the numbers are ignored\n"
           "  -h, --help      print this help and exit\n"
           "  -v, --version   print the version and exit\n"
           "\n"
           "Environment:\n"
           "  ZERAFINE_DATA      the game folder to use instead of the installed one\n"
           "  XDG_DATA_HOME      where the user folder Tovrin/Zerafine/ lies (settings, players,\n"
           "                     log.html, screenshots); default ~/.local/share\n"
           "  ZF_IGNORE_FOCUS=1  keep running when the window loses the focus\n"
           "  SDL_VIDEODRIVER    the video driver (x11, wayland, ...); without it the game needs a\n"
           "                     display (DISPLAY or WAYLAND_DISPLAY)\n"
           "\n"
           "Alt+Enter switches between a window and full screen; Print Screen saves a screenshot\n"
           "into the user folder.\n"
           "\n"
           "Exit status: 0 after a normal run; 1 to 7 the start-up or shut-down stage that failed;\n"
           "8 the game failed, 9 it crashed, 10 it stopped in an unexpected state; 2 also for an\n"
           "argument the game does not take.\n";
}

std::string VersionText()
{
    return std::string("Zerafine ") + ZF_VERSION + "\n";
}

int AnswerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    std::string bad;
    switch (ReadCommandLine(argc, argv, &bad)) {
    // Nothing is printed; -1 tells the caller to start the game.
    case ECommandLine::clRun: return -1;
    case ECommandLine::clHelp: std::fputs(UsageText().c_str(), out); return 0;
    case ECommandLine::clVersion: std::fputs(VersionText().c_str(), out); return 0;
    case ECommandLine::clBad: break;
    }
    // The bad argument is named first, then the full usage text follows on the error stream.
    std::fprintf(err, "zerafine: unknown argument '%s'\n\n%s", bad.c_str(), UsageText().c_str());
    return 2;
}
