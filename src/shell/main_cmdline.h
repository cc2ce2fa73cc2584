// The command line: what the program answers by itself (help, version, a word it does not take)
// before it starts the game.
#pragma once

#include <cstdio>
#include <string>

// What the arguments ask for.
enum class ECommandLine {
    clRun,       // start the game (the arguments are test-mode numbers, or none)
    clHelp,      // -h, --help
    clVersion,   // -v, --version
    clBad,       // an argument the game does not take
};

// Reads the arguments after the program name: at most three whole numbers (the test start's
// episode and level; a third is ignored), or one of the options alone. `bad` (may be null) gets the
// first argument that is not taken.
ECommandLine ReadCommandLine(int argc, char** argv, std::string* bad = nullptr);
// The text of --help.
std::string UsageText();
// The text of --version.
std::string VersionText();
// Answers help, version and a bad argument on the given streams and gives the exit code (0, or 2
// for a bad argument); -1 when the game is to start.
int AnswerCommandLine(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
