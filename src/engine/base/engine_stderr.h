// Standard error belongs to the player: it carries only the lines the game itself says there (a
// failure the player must act on, and the start's or the end's own line), each one line of valid
// UTF-8. Libraries linked into the game write their own complaints to the process's descriptor 2;
// while the game runs that descriptor leads into a buffer the log takes its rows from, and the
// terminal's standard error is kept on a descriptor of its own.
#pragma once

#include <cstddef>
#include <string>

// Writes the text as one line to the real standard error: control characters become '?', bytes that
// are no UTF-8 are read as Windows-1252 (the program's own text) and written as UTF-8. A line that
// cannot be written (standard error closed, or a pipe nobody reads any more) is dropped.
void SayOnStandardError(const std::string& text);

// The descriptor of the real standard error (2 unless the libraries' output is caught). Read without
// a lock: the crash report writes its line there from a signal handler.
int RealStandardError();

// The bytes of a line as they reach standard error (see SayOnStandardError), without the newline.
std::string StandardErrorText(const std::string& text);

// From now on a write into a pipe whose reader has gone (standard error led into a launcher's log
// reader that ended) fails with EPIPE instead of ending the process: SIGPIPE is caught and does
// nothing. A caught signal is default again in a program started by exec, so the programs the game
// starts meet a closed pipe as they would anywhere. A SIGPIPE the starter chose to ignore stays
// ignored.
void IgnoreClosedPipes();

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

// The lines the libraries wrote to descriptor 2 since the last call, without the last newline: the
// whole lines only (a line not yet ended waits for its end), or with `unfinished_line_too` also the
// text after the last newline (at the end of the catch). What is taken is let go of: the catch holds
// only what was written since.
std::string TakeLibraryOutput(bool unfinished_line_too = false);

// For the crash report, from a signal handler (async-signal-safe: no lock, no allocation): copies
// what the libraries wrote since the last TakeLibraryOutput into the buffer, the newest part of it
// when more waits than fits (then from a line's beginning), and returns the number of bytes copied.
size_t ReadLibraryOutputAfterCrash(char* buffer, size_t size);

// While an object of this class lives, descriptor 2 is the real standard error again, so that a
// program started meanwhile (the browser) writes there, not into the catch. Keep it short: what the
// libraries write meanwhile goes there too.
class CRealStandardErrorForChildren {
public:
    CRealStandardErrorForChildren();
    ~CRealStandardErrorForChildren();
    CRealStandardErrorForChildren(const CRealStandardErrorForChildren&) = delete;
    CRealStandardErrorForChildren& operator=(const CRealStandardErrorForChildren&) = delete;

private:
    bool _switched = false;
};
