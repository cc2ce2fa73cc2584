#include "engine/base/engine_sehtrans.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_stderr.h"

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

const char* win32_exception::TextOf(uint32_t code)
{
    switch (code) {
    case kCodeAccessViolation: return "Access violation";
    case kCodeIntDivideByZero:
    case kCodeFltDivideByZero: return "Division by zero";
    default: return "Win32 exception";
    }
}

void TranslateSeException(uint32_t code, uintptr_t address, bool is_write, uintptr_t data_address)
{
    if (code == kCodeAccessViolation) throw access_violation(address, is_write, data_address);
    throw win32_exception(win32_exception::TextOf(code), address, code);
}

namespace {

volatile sig_atomic_t g_Stage = 0;
constexpr int kStages = 8;
volatile sig_atomic_t g_StageExitCode[kStages] = {};   // per stage, the exit code of a crash of the running game
// Everything the handler needs is prepared at install time: it may only use async-signal-safe calls.
char g_LogPath[4096];
long g_UtcOffset = 0;  // seconds east of UTC when the handlers were installed
alignas(16) char g_AltStack[64 * 1024];
// What the libraries wrote last before a crash (the abort's own words among it), copied here by the
// handler: the newest part when more waits.
char g_LibraryText[16 * 1024];
// The longest row text of what libraries wrote, as the log keeps it.
constexpr size_t kLibraryRowLimit = 255;

const char kPlace[] = "WinMain";

// A fixed buffer with appenders that call nothing unsafe.
struct Line {
    char text[2048];
    size_t len = 0;

    void Add(const char* s)
    {
        while (*s && len < sizeof text - 1) text[len++] = *s++;
    }
    void AddChar(char c)
    {
        if (len < sizeof text - 1) text[len++] = c;
    }
    // The characters as the log shows them: markup characters as entities, control characters as '?'.
    void AddEscaped(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const char c = s[i];
            if (c == '&') Add("&amp;");
            else if (c == '<') Add("&lt;");
            else if (c == '>') Add("&gt;");
            else AddChar(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
        }
    }
    void AddUnsigned(unsigned long long v, unsigned base, int min_digits)
    {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[v % base];
            v /= base;
        } while (v && n < 32);
        while (n < min_digits && n < 32) digits[n++] = '0';
        while (n > 0) AddChar(digits[--n]);
    }
};

// The local time stamp of the log: "%02i.%02i.%i %02i:%02i:%02i.%03i".
void AddTimeStamp(Line& line)
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const long long local = static_cast<long long>(ts.tv_sec) + g_UtcOffset;
    long long days = local / 86400;
    long long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // civil date from days since 1970-01-01
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    line.AddUnsigned(day, 10, 2);
    line.AddChar('.');
    line.AddUnsigned(month, 10, 2);
    line.AddChar('.');
    line.AddUnsigned(static_cast<unsigned long long>(year), 10, 1);
    line.AddChar(' ');
    line.AddUnsigned(static_cast<unsigned long long>(secs / 3600), 10, 2);
    line.AddChar(':');
    line.AddUnsigned(static_cast<unsigned long long>(secs / 60 % 60), 10, 2);
    line.AddChar(':');
    line.AddUnsigned(static_cast<unsigned long long>(secs % 60), 10, 2);
    line.AddChar('.');
    line.AddUnsigned(static_cast<unsigned long long>(ts.tv_nsec / 1000000), 10, 3);
}

void WriteAll(int fd, const char* text, size_t len)
{
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd, text + done, len - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "a fault signal";
    }
}

// The one line for the player: what crashed, the exit code, the signal with what it means (the
// report's text for a fault; an abort, or a signal another process sent, in plain words) and where
// the log is. `sender` is the process that sent the signal, 0 for the program's own.
void SayOnStandardError(int sig, int stage, bool running_game, int exit_code, const Line& report, pid_t sender,
                        bool logged)
{
    Line line;
    line.Add("Zerafine stopped: ");
    if (running_game || stage <= 0) {
        line.Add("the game");
    } else {
        line.Add("stage ");
        line.AddUnsigned(static_cast<unsigned>(stage), 10, 1);
    }
    line.Add(sender ? " was ended from outside" : " crashed");
    line.Add(" (exit code ");
    line.AddUnsigned(static_cast<unsigned>(exit_code), 10, 1);
    line.Add(") - signal ");
    line.Add(SignalName(sig));
    if (sender) {
        line.Add(" sent by process ");
        line.AddUnsigned(static_cast<unsigned long long>(sender), 10, 1);
    } else if (sig == SIGABRT) {
        line.Add(": the game stopped itself after a failed check");
    } else {
        line.Add(": ");
        for (size_t i = 0; i < report.len; ++i) line.AddChar(report.text[i]);
    }
    line.Add(".");
    if (logged) {
        line.Add(" The log is ");
        line.Add(g_LogPath);
    } else {
        line.Add(" No log was written.");
    }
    line.AddChar('\n');
    WriteAll(RealStandardError(), line.text, line.len);
}

void WriteRow(int fd, const Line& text, int level = CLog::lvlError)
{
    Line row;
    row.Add(kLogRowHead);
    AddTimeStamp(row);
    row.Add(kLogRowMiddle);
    row.Add(LogLevelColor(level));
    row.Add(kLogRowFace);
    for (size_t i = 0; i < text.len; ++i) row.AddChar(text.text[i]);
    row.Add(kLogRowTail);
    WriteAll(fd, row.text, row.len);
}

// What the libraries wrote that the log has not taken yet, up to the crash (an unfinished last line
// too), as the log's rows of their lines.
void WriteLibraryRows(int fd)
{
    const size_t size = ReadLibraryOutputAfterCrash(g_LibraryText, sizeof g_LibraryText);
    for (size_t begin = 0; begin < size;) {
        size_t end = begin;
        while (end < size && g_LibraryText[end] != '\n') ++end;
        if (end > begin) {
            Line text;
            text.AddEscaped(g_LibraryText + begin, end - begin < kLibraryRowLimit ? end - begin : kLibraryRowLimit);
            WriteRow(fd, text, CLog::lvlWarning);
        }
        begin = end + 1;
    }
}

uint32_t FpeCode(int si_code)
{
    switch (si_code) {
    case FPE_INTDIV: return kCodeIntDivideByZero;
    case FPE_FLTDIV: return kCodeFltDivideByZero;
    case FPE_INTOVF: return 0xC0000095u;
    case FPE_FLTOVF: return 0xC0000091u;
    case FPE_FLTUND: return 0xC0000093u;
    case FPE_FLTRES: return 0xC000008Fu;
    default: return 0xC0000090u;
    }
}

void OnFault(int sig, siginfo_t* info, void* context)
{
    uintptr_t pc = 0;
    bool is_write = false;
#if defined(__x86_64__)
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    is_write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)context;
#endif
    // A signal sent by a process (kill) has no faulting access: its address fields hold the sender.
    const bool sent = !info || info->si_code <= 0;
    if (sent) is_write = false;
    const uintptr_t data = sent ? 0 : reinterpret_cast<uintptr_t>(info->si_addr);
    if (sig == SIGFPE || sig == SIGILL) pc = data ? data : pc;

    const int stage = g_Stage;
    const int mapped = stage > 0 && stage < kStages ? static_cast<int>(g_StageExitCode[stage]) : 0;
    const int exit_code = mapped ? mapped : stage > 0 ? stage : 128 + sig;

    // The report's text: "%s at %X: Bad %s on %X" for an invalid access, else "%s (code %X) at %X".
    Line report;
    if (sig == SIGSEGV || sig == SIGBUS) {
        report.Add("Access violation at ");
        report.AddUnsigned(pc, 16, 1);
        report.Add(": Bad ");
        report.Add(is_write ? "write" : "read");
        report.Add(" on ");
        report.AddUnsigned(data, 16, 1);
    } else {
        const uint32_t code = sig == SIGFPE    ? FpeCode(info ? info->si_code : 0)
                              : sig == SIGABRT ? kCodeAbort
                                               : 0xC000001Du;
        report.Add(win32_exception::TextOf(code));
        report.Add(" (code ");
        report.AddUnsigned(code, 16, 1);
        report.Add(") at ");
        report.AddUnsigned(pc, 16, 1);
    }

    bool logged = false;
    if (!CLog::IsOff() && g_LogPath[0]) {
        // The log is never followed through a link.
        const int fd = ::open(g_LogPath, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            WriteLibraryRows(fd);
            Line text;
            text.Add("Crush with exception raised: ");
            for (size_t i = 0; i < report.len; ++i) text.AddChar(report.text[i]);
            text.Add(" (");
            text.Add(kPlace);
            text.Add(")");
            WriteRow(fd, text);
            if (stage > 0) {
                Line crushed;
                crushed.Add("<B>Application crushed on stage ");
                crushed.AddUnsigned(static_cast<unsigned>(stage), 10, 1);
                crushed.Add(".</B>");
                WriteRow(fd, crushed);
            }
            ::close(fd);
            logged = true;
        }
    }
    const pid_t sender = sent && info && info->si_pid != ::getpid() ? info->si_pid : 0;
    SayOnStandardError(sig, stage, mapped != 0, exit_code, report, sender, logged);
    ::_exit(exit_code);
}

// A closed terminal (SIGHUP) ends the game as a request to terminate does: the signal is passed on
// as SIGTERM, whose handler (the video library's, see CatchQuitSignals) asks the scene loop to quit,
// so that the game is saved and the log ends normally.
void OnHangUp(int /*sig*/)
{
    ::raise(SIGTERM);
}

} // namespace

void InstallSeTranslator()
{
    const std::string& path = GetLog().GetPath();
    if (path.size() < sizeof g_LogPath) {
        std::memcpy(g_LogPath, path.c_str(), path.size() + 1);
    } else {
        g_LogPath[0] = '\0';
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    g_UtcOffset = local.tm_gmtoff;

    stack_t stack{};
    stack.ss_sp = g_AltStack;
    stack.ss_size = sizeof g_AltStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);

    // A hang-up the starter chose to ignore (nohup) stays ignored.
    struct sigaction inherited{};
    ::sigaction(SIGHUP, nullptr, &inherited);
    if (inherited.sa_handler != SIG_IGN) {
        struct sigaction hang_up{};
        hang_up.sa_handler = OnHangUp;
        hang_up.sa_flags = SA_RESTART;
        sigemptyset(&hang_up.sa_mask);
        ::sigaction(SIGHUP, &hang_up, nullptr);
    }
}

void CatchQuitSignals()
{
    // The events alone need no display; the video library installs its handlers of SIGTERM and
    // SIGINT when they start, and takes them back only when the events end (never before exit).
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        GetLog().Message("No event queue before the engine starts (%s): a request to quit ends the start.", SDL_GetError());
}

bool QuitRequested()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

void SetCrashStage(int stage) { g_Stage = stage; }

void SetCrashExitCode(int stage, int exit_code)
{
    if (stage > 0 && stage < kStages) g_StageExitCode[stage] = exit_code;
}

int GetCrashStage() { return g_Stage; }
