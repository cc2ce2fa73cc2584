// Hardware faults (invalid memory access, division by zero, illegal instruction) and an abort() end
// the program with a crash report in the log and the running start-up stage's number as exit code.
#pragma once

#include <cstdint>
#include <exception>

class win32_exception : public std::exception {
public:
    win32_exception(const char* text, uintptr_t address, uint32_t code)
        : _text(text), _address(address), _code(code) {}
    const char* what() const noexcept override { return _text; }
    uintptr_t where() const { return _address; }
    uint32_t code() const { return _code; }

    static const char* TextOf(uint32_t code);

private:
    const char* _text;
    uintptr_t _address;
    uint32_t _code;
};

class access_violation : public win32_exception {
public:
    access_violation(uintptr_t address, bool is_write, uintptr_t data_address)
        : win32_exception("Access violation", address, 0xC0000005u), _is_write(is_write), _data_address(data_address) {}
    bool isWrite() const { return _is_write; }
    uintptr_t badAddress() const { return _data_address; }

private:
    bool _is_write;
    uintptr_t _data_address;
};

// Fault codes of the report.
constexpr uint32_t kCodeAccessViolation = 0xC0000005u;
constexpr uint32_t kCodeIntDivideByZero = 0xC0000094u;
constexpr uint32_t kCodeFltDivideByZero = 0xC000008Eu;
// The code of a program that ended itself through abort() (a failed check in a library).
constexpr uint32_t kCodeAbort = 0x40000015u;

// Throws access_violation for the access-violation code, else win32_exception.
[[noreturn]] void TranslateSeException(uint32_t code, uintptr_t address, bool is_write = false,
                                       uintptr_t data_address = 0);

// Installs the fault handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). A fault writes the crash
// report rows into the log, one line naming the signal and the log on standard error, and exits the
// process with the current stage (or 128 + the signal number while no stage is set). SIGHUP (the
// terminal closed) is taken as SIGTERM, unless the program was started with it ignored (nohup): the
// game is asked to quit, and saves as it does then.
void InstallSeTranslator();
// Takes SIGTERM and SIGINT as the player's request to quit from this moment on: the video library's
// event queue starts here (before any display is opened), so that such a signal, whenever it comes,
// waits there as a quit event for the scene loop instead of ending the process. Call it once, after
// the allocator is chosen and before the engine starts.
void CatchQuitSignals();
// Whether a request to quit came (and waits in the event queue; it stays there).
bool QuitRequested();
// The running stage (1..7) for the exit code of a crash; 0 = none.
void SetCrashStage(int stage);
int GetCrashStage();
// A crash while the stage runs is a crash of the running game: the process exits with `exit_code`
// instead of the stage's number, and the line on standard error says that the game crashed.
// An exit code of 0 takes the mapping back.
void SetCrashExitCode(int stage, int exit_code);
