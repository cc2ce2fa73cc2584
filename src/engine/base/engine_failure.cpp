/*
 * Turns failures the player must act on into one line each on standard error, said once per file
 * or folder. ReportFailure keys each failure with KeyOf and drops any whose key is already in
 * g_Said; while g_Holding is set it parks the failure in g_Held instead of saying it. A failed
 * start can pull the first held game-file failure out with TakeHeldGameFileFailure, and
 * ReleaseFailureReports then says the rest. All shared state sits behind g_Lock, and each function
 * that writes to standard error builds its lines under the lock and writes them after letting it
 * go.
 */
#include "engine/base/engine_failure.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_stderr.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// A failure parked while reports are held; its line is built on release, naming the log path set
// at that time.
struct Held {
    EFailure kind;
    std::string path;
    std::string detail;
};

std::mutex g_Lock;
std::string g_LogPath;
// Holds KeyOf strings, and a held failure's key goes in too, so a repeat while holding adds
// nothing; taking a failure from g_Held leaves its key here.
std::set<std::string> g_Said;     // the files and folders said (or held) already
std::vector<Held> g_Held;
bool g_Holding = false;

bool IsGameFile(EFailure kind)
{
    return kind == EFailure::MissingGameFile || kind == EFailure::DamagedGameFile || kind == EFailure::UnreadableGameFile;
}

bool IsWrite(EFailure kind) { return kind == EFailure::UnwritableUserFolder || kind == EFailure::UnusableUserFolder; }

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
    // would pass as negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The folder of a file's path ("." for none).
std::string FolderOf(const std::string& path)
{
    // For example "save/a.dat" gives "save", "/a.dat" gives "/", and "a.dat" gives ".".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A game file's path as the system names it (slashes, the letters' case as on disk where it is).
std::string ShownGameFile(const std::string& path) { return HostPath(path); }

// What the player calls the game file.
const char* Noun(const std::string& shown)
{
    // The extension is compared lowercased, so "art/Sky.PNG" is "the picture". Pictures are
    // checked before folders, so "music/cover.png" is also "the picture". The folder test matches
    // only at the start: "Music/theme.ogg" is "the music", but "data/music/theme.ogg" is not.
    const std::string lower = Lower(shown);
    const size_t dot = lower.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower.substr(dot);
    for (const char* picture : {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".dds"})
        if (ext == picture) return "the picture";
    if (lower.rfind("music/", 0) == 0) return "the music";
    if (lower.rfind("sounds/", 0) == 0) return "the sound";
    return "the game file";
}

// One failure to a file or folder: the same file's reads, or the same folder's writes, are one.
std::string KeyOf(EFailure kind, const std::string& path)
{
    // Writes are keyed by folder: unwritable "save/a.dat" and "save/b.dat" both give "write save",
    // so only the first is said. An unusable folder "save" gives the same key.
    if (IsWrite(kind)) return "write " + (kind == EFailure::UnwritableUserFolder ? FolderOf(path) : path);
    // Every read kind of one file shares a key, so after "missing" the same file's "damaged" is
    // not said. Game files pass through HostPath first, so "data\Sky.png" and "DATA/sky.png" meet
    // once lowercased.
    return "read " + Lower(IsGameFile(kind) ? ShownGameFile(path) : path);
}

} // namespace

// The sentence has no prefix and no final period. For example, DamagedGameFile "data/sky.png" with
// detail "bad header" gives: the picture "data/sky.png" is damaged (bad header); reinstall the
// game. A value outside the listed kinds leaves the switch and returns the path alone.
std::string FailureSentence(EFailure kind, const std::string& path, const std::string& detail)
{
    const std::string more = detail.empty() ? std::string() : " (" + detail + ")";
    switch (kind) {
    case EFailure::MissingGameFile:
    case EFailure::DamagedGameFile:
    case EFailure::UnreadableGameFile: {
        const std::string shown = ShownGameFile(path);
        const char* what = kind == EFailure::MissingGameFile   ? "is missing"
                           : kind == EFailure::DamagedGameFile ? "is damaged"
                                                               : "is missing or damaged";
        return std::string(Noun(shown)) + " \"" + shown + "\" " + what + more + "; reinstall the game";
    }
    case EFailure::DamagedUserFile:
        return "the file \"" + path + "\" could not be read" +
               (detail.empty() ? std::string() : " (it is kept as \"" + detail + "\")") + "; the game goes on without it";
    case EFailure::UserFileFromPreviousCopy:
        return "the file \"" + path + "\" could not be read; the game read its previous copy \"" +
               (detail.empty() ? path + ".prev" : detail) + "\" instead";
    case EFailure::MendedUserFile:
        return "the file \"" + path + "\" needed mending" + (detail.empty() ? std::string() : ": " + detail);
    case EFailure::UnwritableUserFolder:
        return "the game could not write \"" + path + "\"" + more +
               "; free space on the disk or let the game write to its folder \"" + FolderOf(path) + "\"";
    case EFailure::UnusableUserFolder:
        return "no usable user folder" + more +
               ": settings, players and the log are not saved; free space on the disk or let the game make and "
               "write its folder" +
               (path.empty() ? std::string() : " \"" + path + "\"");
    }
    return path;
}

// For example, with log "log.txt" the line ends "... (the log log.txt says more).", and with an
// empty log it ends at the sentence.
std::string FailureLine(EFailure kind, const std::string& path, const std::string& detail, const std::string& log)
{
    const std::string said_more = log.empty() ? std::string() : " (the log " + log + " says more)";
    return "Zerafine: " + FailureSentence(kind, path, detail) + said_more + ".";
}

void ReportFailure(EFailure kind, const std::string& path, const std::string& detail)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        // The key is recorded before the holding test, so a failure held now is never said a
        // second time when it is reported again.
        if (!g_Said.insert(KeyOf(kind, path)).second) return;
        if (g_Holding) {
            g_Held.push_back({kind, path, detail});
            return;
        }
        line = FailureLine(kind, path, detail, g_LogPath);
    }
    // Written after the lock is released, so other threads reporting are not kept waiting on the
    // write.
    SayOnStandardError(line);
}

void SetFailureLogPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_LogPath = path;
}

void HoldFailureReports()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Holding = true;
}

std::string TakeHeldGameFileFailure()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    // Takes the earliest held game-file failure. Its key stays in g_Said, so the caller's own line
    // is the only place it appears.
    const auto cause = std::find_if(g_Held.begin(), g_Held.end(), [](const Held& h) { return IsGameFile(h.kind); });
    if (cause == g_Held.end()) return std::string();
    std::string sentence = FailureSentence(cause->kind, cause->path, cause->detail);
    g_Held.erase(cause);
    return sentence;
}

void ReleaseFailureReports()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_Holding = false;
        // std::exchange empties g_Held before the loop runs over the moved-out list. Each line
        // names the log path as it is now.
        for (const Held& h : std::exchange(g_Held, {})) lines.push_back(FailureLine(h.kind, h.path, h.detail, g_LogPath));
    }
    for (const std::string& line : lines) SayOnStandardError(line);
}

void ResetFailureReports()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    // The log path is kept; only what was said and held is forgotten.
    g_Said.clear();
    g_Held.clear();
    g_Holding = false;
}
