// Standard error belongs to the player: it carries only the lines the game itself says there (a
// failure the player must act on, and the start's or the end's own line), each one line of valid
// UTF-8. Libraries linked into the game write their own complaints to the process's descriptor 2;
// while the game runs that descriptor leads into a buffer the log takes its rows from, and the
// terminal's standard error is kept on a descriptor of its own.
#pragma once

#include <string>

// Writes the text as one line to the real standard error: control characters become '?', bytes that
// are no UTF-8 are read as Windows-1252 (the program's own text) and written as UTF-8.
void SayOnStandardError(const std::string& text);

// The descriptor of the real standard error (2 unless the libraries' output is caught). Read without
// a lock: the crash report writes its line there from a signal handler.
int RealStandardError();

// The bytes of a line as they reach standard error (see SayOnStandardError), without the newline.
std::string StandardErrorText(const std::string& text);

// While an object of this class lives, what is written to descriptor 2 is caught for the log
// (TakeLibraryOutput), and SayOnStandardError writes to the descriptor standard error had before.
// Where no buffer can be made, descriptor 2 stays as it is.
class CLibraryOutputCatch {
public:
    CLibraryOutputCatch();
    ~CLibraryOutputCatch();
    CLibraryOutputCatch(const CLibraryOutputCatch&) = delete;
    CLibraryOutputCatch& operator=(const CLibraryOutputCatch&) = delete;
};

// The whole lines the libraries wrote to descriptor 2 since the last call (a line not yet ended
// waits for its end), without the last newline.
std::string TakeLibraryOutput();
