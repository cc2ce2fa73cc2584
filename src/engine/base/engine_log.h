// The diagnostic log: "log.html" in the user folder, an HTML page of coloured, time-stamped rows.
// The file is opened, appended to and closed for every row, so that everything written before a
// crash is on disk. Each start moves the last run's log aside to "log.old.html"; the log is never
// written through a link. The text of a row is escaped (it shows as written, never as markup). Rows
// stay in the log: a failure the player must act on is reported beside its rows (engine_failure.h).
// What libraries write to standard error while it is caught (engine_stderr.h) becomes rows too.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define ZF_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZF_PRINTF(fmt, args)
#endif

class CLog {
public:
    enum { lvlNone = 0, lvlMessage = 1, lvlReport = 2, lvlWarning = 3, lvlError = 4 };

    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void Write(int level, const char* format, ...) ZF_PRINTF(3, 4);
    void WriteBold(int level, const char* format, ...) ZF_PRINTF(3, 4);
    void Message(const char* format, ...) ZF_PRINTF(2, 3);
    void MessageBold(const char* format, ...) ZF_PRINTF(2, 3);
    void Warning(const char* format, ...) ZF_PRINTF(2, 3);
    void WarningAt(int line, const char* file, const char* format, ...) ZF_PRINTF(4, 5);
    // A warning row for what a normal run meets and nobody has to act on (a first start's new
    // settings, the window losing the focus); like every row, it stays in the log.
    void WarningInLogOnly(const char* format, ...) ZF_PRINTF(2, 3);
    void Error(const char* format, ...) ZF_PRINTF(2, 3);
    void ErrorBold(const char* format, ...) ZF_PRINTF(2, 3);
    void ErrorAt(int line, const char* file, const char* format, ...) ZF_PRINTF(4, 5);

    // The operating-system, processor and memory report written once at start-up.
    void WriteSystemInfo();
    // One message row holding a horizontal rule.
    void WriteSeparator();

    // Writes one row of the given level holding the text (escaped).
    void WriteRow(int level, const char* text);
    // Appends the text to the file unchanged.
    void WriteRaw(const char* text);

    // The file of the log; "" when there is none (no user folder).
    const std::string& GetPath() const { return _path; }

    // How many error rows were written (also while the log is off), and the texts of the last ones
    // (up to kRecentErrors, the newest last) without markup and source location.
    static constexpr size_t kRecentErrors = 8;
    int GetErrorCount() const { return _errors; }
    const std::vector<std::string>& GetRecentErrors() const { return _recent_errors; }

    // The process-wide off switch: set when the log could not be created and after it was destroyed.
    static bool IsOff();

    // Writes what the libraries wrote to standard error while it is caught (engine_stderr.h) as rows,
    // the whole lines, or with `unfinished_line_too` everything. Rows are written whole and in order
    // from any thread: every row first writes those of the libraries that came before it.
    void WriteLibraryRows(bool unfinished_line_too = false);

private:
    void NoteError(const std::string& text);
    // One row of the writers: noted when an error, written.
    void Emit(int level, int style, const std::string& text, const char* file, int line);
    // Writes one row holding the markup as it is, after the rows of what libraries wrote before it.
    void WriteMarkupRow(int level, const std::string& markup);
    // (with the rows' lock held)
    void WriteLibraryRowsLocked(bool unfinished_line_too);
    void WriteRowLocked(int level, const std::string& markup);

    std::string _path;
    int _errors = 0;
    std::vector<std::string> _recent_errors;
};

// The pieces of one row, in order: kLogRowHead, the time stamp, kLogRowMiddle, the colour word,
// kLogRowFace, the text, kLogRowTail. (The crash handler writes rows without CLog.)
inline constexpr char kLogRowHead[] =
    "<Table cellspacing=0 cellpadding=0 border=0><tr><td width='18%'><Font Size = 1 Color = GREEN>";
inline constexpr char kLogRowMiddle[] = "&nbsp;&nbsp;-&nbsp;&nbsp;</Font></td><td align=left><Font Size = 1 Color = ";
inline constexpr char kLogRowFace[] = " Face = Verdana>";
inline constexpr char kLogRowTail[] = "</Font></td></tr></Table>\n";

// The name of the last run's log, beside "log.html" in the user folder.
inline constexpr char kPreviousLogName[] = "log.old.html";

// The one log, created on the first call (the last run's log moved aside).
CLog& GetLog();

// While an object of this class lives, what the libraries write to standard error while it is caught
// reaches the log every `period_ms`, also while the game writes no row of its own (a thread of its
// own looks); when it ends, the rest becomes rows, an unfinished last line too. Make it while the
// output is caught (CLibraryOutputCatch) and end it first.
class CLibraryRows {
public:
    explicit CLibraryRows(int period_ms = 1000);
    ~CLibraryRows();
    CLibraryRows(const CLibraryRows&) = delete;
    CLibraryRows& operator=(const CLibraryRows&) = delete;

private:
    struct Pump;
    std::unique_ptr<Pump> _pump;
};

// The processor line of the system report ("<vendor>  Approx <n>Mhz") from the text of the kernel's
// cpuinfo file; "" when it names no vendor.
std::string CpuInfoSummary(std::istream& cpuinfo);

// Colour word of a row's text by level.
const char* LogLevelColor(int level);
