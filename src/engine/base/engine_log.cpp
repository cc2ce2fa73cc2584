#include "engine/base/engine_log.h"

#include "engine/base/engine_failure.h"
#include "engine/base/engine_helpers.h"
#include "engine/base/engine_stderr.h"
#include "engine/base/engine_userfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace {

std::atomic<bool> g_LogOff {false};
// Held while a row is written: the rows of the libraries and those of the game come whole and in order.
std::mutex g_RowLock;

constexpr size_t kRowLimit = 255;
constexpr size_t kAtLimit = 500;
const char kLocationSuffix[] = "<Font Color = DARKGRAY>  [%s, line %d]</Font>";

// Formats into a string cut to `limit` characters.
std::string FormatCut(size_t limit, const char* format, va_list args)
{
    std::string text(limit + 1, '\0');
    int n = std::vsnprintf(text.data(), text.size(), format, args);
    if (n < 0) n = 0;
    text.resize(std::min<size_t>(static_cast<size_t>(n), limit));
    return text;
}

enum class RowStyle { Plain, Bold, Located };

// The text as HTML element content: markup characters become entities; control characters, which
// would break the one row a line (or reach a terminal through standard error), become '?'.
std::string Escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c; break;
        }
    }
    return out;
}

constexpr size_t kBoldTags = 7;   // "<B>" and "</B>"

// How many characters of formatted text a row of the style keeps.
size_t TextLimit(RowStyle style)
{
    switch (style) {
    case RowStyle::Bold: return kRowLimit - kBoldTags;
    case RowStyle::Located: return kAtLimit;
    case RowStyle::Plain: break;
    }
    return kRowLimit;
}

// The markup of one row from its text (already cut to the style's limit): the text escaped, bold
// rows wrapped in <B>, located rows followed by the grey "[file, line N]" when the text is not empty
// and leaves room for it (the suffix is cut so that text and suffix keep within kAtLimit).
std::string RowMarkup(RowStyle style, const std::string& text, const char* file, int line)
{
    switch (style) {
    case RowStyle::Bold: return "<B>" + Escaped(text) + "</B>";
    case RowStyle::Located: {
        std::string row = Escaped(text);
        if (!text.empty() && text.size() < kAtLimit && file) {
            char suffix[kAtLimit + 1];
            std::snprintf(suffix, sizeof suffix, kLocationSuffix, Escaped(file).c_str(), line);
            row += std::string(suffix).substr(0, kAtLimit - text.size());
        }
        return row;
    }
    case RowStyle::Plain: break;
    }
    return Escaped(text);
}

} // namespace

namespace {

// The log file is opened without following a link: a link put in its place is never written through.
int OpenLogFile(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string TimeStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i.%02i.%i %02i:%02i:%02i.%03i", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

} // namespace

const char* LogLevelColor(int level)
{
    switch (level) {
    case 0: return "DARKCYAN";
    case 1: return "BLACK";
    case 2: return "BLUE";
    case 3: return "#FF00FF";
    case 4: return "RED";
    default: return "GREEN";
    }
}

bool CLog::IsOff() { return g_LogOff; }

CLog::CLog()
{
    try {
        // Without a user folder there is no log: it is never written anywhere else.
        _path = UserFilePath("log.html");
        if (_path.empty()) {
            g_LogOff = true;
            return;
        }
        // The last run's log stays beside the new one (its crash report among it); a link in the
        // log's place is taken away, never followed.
        std::string moved_aside;
        struct stat st {};
        if (::lstat(_path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                moved_aside = "it was a link and was removed";
                ::unlink(_path.c_str());
            } else if (S_ISREG(st.st_mode)) {
                ::rename(_path.c_str(), UserFilePath(kPreviousLogName).c_str());
            }
        }
        const int fd = OpenLogFile(_path, O_CREAT | O_EXCL);
        if (fd < 0) {
            // A folder that cannot be written, or something else in the log's place: no log,
            // rather than a path that names no file.
            ReportFailure(EFailure::UnwritableUserFolder, _path, std::strerror(errno));
            _path.clear();
            g_LogOff = true;
            return;
        }
        ::close(fd);
        WriteRaw("<Title>Log File</Title>");
        WriteRaw("<Meta Charset = windows-1252>");
        WriteRaw("<Html> <Body BgColor = Cornsilk>");
        WriteRaw("<B><Font Size = 3 Color = DarkBlue Face = Verdana>Game Log File</B><BR><BR>");
        SetFailureLogPath(_path);
        if (!moved_aside.empty()) Warning("Warning: the log's place '%s' was not a file: %s.", _path.c_str(), moved_aside.c_str());
    } catch (...) {
        g_LogOff = true;
    }
}

CLog::~CLog()
{
    WriteLibraryRows(true);
    WriteRaw("<Title>Log File</Title>");
    WriteRaw("</Body> </Html>");
    g_LogOff = true;
}

void CLog::WriteRaw(const char* text)
{
    if (g_LogOff || !text) return;
    // (made again when it went: a folder cleared under the running program)
    const int fd = OpenLogFile(_path, O_APPEND | O_CREAT);
    if (fd < 0) return;
    for (size_t done = 0, len = std::strlen(text); done < len;) {
        const ssize_t n = ::write(fd, text + done, len - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void CLog::WriteRow(int level, const char* text)
{
    if (text) WriteMarkupRow(level, Escaped(text));
}

void CLog::WriteLibraryRows(bool unfinished_line_too)
{
    const std::lock_guard<std::mutex> lock(g_RowLock);
    WriteLibraryRowsLocked(unfinished_line_too);
}

void CLog::WriteLibraryRowsLocked(bool unfinished_line_too)
{
    const std::string lines = TakeLibraryOutput(unfinished_line_too);
    if (lines.empty() || g_LogOff) return;
    for (size_t begin = 0; begin <= lines.size();) {
        const size_t end = std::min(lines.find('\n', begin), lines.size());
        const std::string line = lines.substr(begin, end - begin);
        if (!line.empty()) WriteRowLocked(lvlWarning, Escaped(line.substr(0, kRowLimit)));
        begin = end + 1;
    }
}

void CLog::WriteMarkupRow(int level, const std::string& markup)
{
    if (g_LogOff) return;
    const std::lock_guard<std::mutex> lock(g_RowLock);
    WriteLibraryRowsLocked(false);
    WriteRowLocked(level, markup);
}

void CLog::WriteRowLocked(int level, const std::string& markup)
{
    std::string row = kLogRowHead;
    row += TimeStamp();
    row += kLogRowMiddle;
    row += LogLevelColor(level);
    row += kLogRowFace;
    row += markup;
    row += kLogRowTail;
    WriteRaw(row.c_str());
}

void CLog::Emit(int level, int style, const std::string& text, const char* file, int line)
{
    if (level == lvlError) NoteError(text);
    WriteMarkupRow(level, RowMarkup(static_cast<RowStyle>(style), text, file, line));
}

// The body of every printf-style writer: one row of the level from the writer's own arguments.
// Errors are noted even when the log is off.
#define ZF_LOG_ROW(level, style, file, line)                                                   \
    do {                                                                                       \
        if (!format || (g_LogOff && (level) != lvlError && (level) != lvlWarning)) return;    \
        va_list args;                                                                          \
        va_start(args, format);                                                                \
        const std::string text = FormatCut(TextLimit(style), format, args);                    \
        va_end(args);                                                                          \
        Emit(level, static_cast<int>(style), text, file, line);                                \
    } while (0)

void CLog::NoteError(const std::string& text)
{
    ++_errors;
    if (_recent_errors.size() == kRecentErrors) _recent_errors.erase(_recent_errors.begin());
    _recent_errors.push_back(text);
}

void CLog::Write(int level, const char* format, ...)
{
    if (level == lvlNone) return;
    ZF_LOG_ROW(level, RowStyle::Plain, nullptr, 0);
}

void CLog::WriteBold(int level, const char* format, ...) { ZF_LOG_ROW(level, RowStyle::Bold, nullptr, 0); }
void CLog::Message(const char* format, ...) { ZF_LOG_ROW(lvlMessage, RowStyle::Plain, nullptr, 0); }
void CLog::MessageBold(const char* format, ...) { ZF_LOG_ROW(lvlMessage, RowStyle::Bold, nullptr, 0); }
void CLog::Warning(const char* format, ...) { ZF_LOG_ROW(lvlWarning, RowStyle::Plain, nullptr, 0); }
void CLog::WarningInLogOnly(const char* format, ...) { ZF_LOG_ROW(lvlWarning, RowStyle::Plain, nullptr, 0); }
void CLog::WarningAt(int line, const char* file, const char* format, ...)
{
    ZF_LOG_ROW(lvlWarning, RowStyle::Located, file, line);
}
void CLog::Error(const char* format, ...) { ZF_LOG_ROW(lvlError, RowStyle::Plain, nullptr, 0); }
void CLog::ErrorBold(const char* format, ...) { ZF_LOG_ROW(lvlError, RowStyle::Bold, nullptr, 0); }
void CLog::ErrorAt(int line, const char* file, const char* format, ...)
{
    ZF_LOG_ROW(lvlError, RowStyle::Located, file, line);
}

#undef ZF_LOG_ROW

void CLog::WriteSeparator()
{
    WriteMarkupRow(lvlMessage, "<hr width=100% noshade size='1px'>");
}

void CLog::WriteSystemInfo()
{
    WriteSeparator();
    WriteBold(lvlReport, "Operating System");
    utsname u{};
    if (::uname(&u) == 0)
        Write(lvlReport, "%s %s %s", u.sysname, u.release, u.machine);
    else
        Write(lvlReport, "%s", "");
    Write(lvlMessage, " ");
    WriteBold(lvlReport, "CPU info");
    {
        std::ifstream cpuinfo("/proc/cpuinfo");
        const std::string cpu = CpuInfoSummary(cpuinfo);
        if (!cpu.empty()) Write(lvlReport, "%s", cpu.c_str());
    }
    Write(lvlReport, " ");
    WriteBold(lvlReport, "Memory status");
    struct sysinfo si{};
    if (::sysinfo(&si) == 0) {
        const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
        Write(lvlReport, "Physical Memory (free/total): %iMb / %iMb", static_cast<int>((si.freeram * unit) >> 20),
              static_cast<int>((si.totalram * unit) >> 20));
        Write(lvlReport, "Page File (free/total): %iMb / %iMb", static_cast<int>((si.freeswap * unit) >> 20),
              static_cast<int>((si.totalswap * unit) >> 20));
    }
    WriteSeparator();
}

std::string CpuInfoSummary(std::istream& cpuinfo)
{
    std::string line, vendor, mhz;
    while (std::getline(cpuinfo, line) && (vendor.empty() || mhz.empty())) {
        // The text after the colon without leading blanks; a line may have no colon or nothing after it.
        auto value = [&] {
            const auto colon = line.find(':');
            if (colon == std::string::npos) return std::string();
            const auto first = line.find_first_not_of(" \t", colon + 1);
            return first == std::string::npos ? std::string() : line.substr(first);
        };
        if (vendor.empty() && line.rfind("vendor_id", 0) == 0) vendor = value();
        if (mhz.empty() && line.rfind("cpu MHz", 0) == 0) mhz = value();
    }
    if (vendor.empty()) return std::string();
    const long long clock = std::clamp(std::strtoll(mhz.c_str(), nullptr, 10), 0LL, static_cast<long long>(INT_MAX));
    char text[kRowLimit + 1];
    std::snprintf(text, sizeof text, "%s  Approx %iMhz", vendor.c_str(), static_cast<int>(clock));
    return text;
}

CLog& GetLog()
{
    static CLog log;
    return log;
}

struct CLibraryRows::Pump {
    std::mutex lock;
    std::condition_variable wake;
    bool ending = false;
    std::thread thread;
};

CLibraryRows::CLibraryRows(int period_ms) : _pump(std::make_unique<Pump>())
{
    CLog& log = GetLog();
    try {
        _pump->thread = std::thread([pump = _pump.get(), &log, period = std::chrono::milliseconds(period_ms)] {
            std::unique_lock<std::mutex> lock(pump->lock);
            while (!pump->wake.wait_for(lock, period, [pump] { return pump->ending; })) {
                lock.unlock();
                log.WriteLibraryRows();
                lock.lock();
            }
        });
    } catch (const std::system_error& e) {
        log.Message("What libraries write reaches the log with the game's own rows only: no thread (%s).", e.what());
    }
}

CLibraryRows::~CLibraryRows()
{
    if (_pump->thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(_pump->lock);
            _pump->ending = true;
        }
        _pump->wake.notify_one();
        _pump->thread.join();
    }
    GetLog().WriteLibraryRows(true);
}

namespace zf {

void ReportFailedCheck(const char* expr, const char* file, int line)
{
    GetLog().WarningAt(line, file, "Verify {%s} failed", expr);
}

void ThrowError(const char* text, const char* file, int line)
{
    GetLog().ErrorAt(line, file, "Error: %s", text);
    throw std::runtime_error(text);
}

} // namespace zf
