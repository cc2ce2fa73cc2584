#include "player/player_userfile.h"

#include "engine/base/engine_failure.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "settings/main_userfiles.h"

#include <exception>
#include <utility>

#include <cstdarg>
#include <cstdio>

namespace {

int g_quiet_mending = 0;   // > 0 while a file is weighed
CMendLines* g_mend_lines = nullptr;   // the lines MendLine keeps instead of saying them


bool StartsPlain(const ByteVector& bytes)
{
    if (bytes.empty()) return false;
    if (bytes[0] == '<') return true;
    return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// Reads and parses the disk file; false when it is missing, unreadable or not of its kind.
bool ReadAsKind(const std::string& path, const PlayerFileKind& kind, ByteVector& bytes, CXMLFile& doc)
{
    return CFileSystem::ReadDiskFile(path.c_str(), bytes) && ParsePlayerFile(bytes, kind.plain_allowed, kind.root, doc);
}

void LogKeptAside(const std::string& path, const PlayerFileKind& kind, const std::string& aside)
{
    if (aside.empty())
        GetLog().Error("Error: %s file '%s' cannot be read and could not be moved aside.", kind.what, path.c_str());
    else
        GetLog().Error("Error: %s file '%s' cannot be read; kept as '%s'.", kind.what, path.c_str(), aside.c_str());
}

// How many values a read of the document would mend (0 for a kind that is not weighed), said nowhere.
int CountMends(const PlayerFileKind& kind, const CXMLFile& doc)
{
    if (!kind.count_mends) return 0;
    ++g_quiet_mending;
    int count = 0;
    try {
        count = kind.count_mends(doc);
    } catch (...) {
        --g_quiet_mending;
        throw;
    }
    --g_quiet_mending;
    return count;
}

// Whether the previous version of the path reads as a file of its kind and needs no mending.
bool PreviousReadsClean(const std::string& path, const PlayerFileKind& kind)
{
    const std::string previous = PreviousVersionPath(path);
    ByteVector bytes;
    CXMLFile check;
    return FileExists(previous) && ReadAsKind(previous, kind, bytes, check) && CountMends(kind, check) == 0;
}

// After a read that had to mend or leave out `count` values: the file that was read (the previous
// version for EPlayerFileRead::Previous) is copied aside as it was, with a log line naming the copy.
// Returns the copy's name ("" when it could not be made).
std::string KeepMendedCopy(const std::string& read_path, const PlayerFileKind& kind, int count)
{
    const std::string copy = KeepCopyAside(read_path);
    GetLog().Warning("Warning: %s file '%s' held %d value(s) the game cannot use; they are mended%s%s%s.", kind.what,
                     read_path.c_str(), count, copy.empty() ? "" : ", the file as it was is kept as '", copy.c_str(),
                     copy.empty() ? "" : "'");
    return copy;
}

// The bytes just written to the path become its previous version too; a previous version that is
// there is copied aside first, and stays when it cannot be.
void KeepWrittenAsPrevious(const std::string& path, const PlayerFileKind& kind, const ByteVector& bytes)
{
    const std::string previous = PreviousVersionPath(path);
    if (FileExists(previous) && KeepCopyAside(previous).empty()) {
        GetLog().Warning("Warning: the previous version of the %s file could not be kept.", kind.what);
        return;
    }
    if (!CFileSystem::WriteFile(previous, bytes)) {
        GetLog().Warning("Warning: the previous version of the %s file could not be kept.", kind.what);
        return;
    }
    GetLog().Message("The %s file '%s' is kept as its previous version '%s' as well.", kind.what, path.c_str(),
                     previous.c_str());
}

} // namespace

void MendLine(const char* format, ...)
{
    if (g_quiet_mending > 0) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_mend_lines) g_mend_lines->_lines.emplace_back(text);
    else GetLog().Warning("%s", text);
}

CMendLines::CMendLines() : _outer(g_mend_lines)
{
    g_mend_lines = this;
}

CMendLines::~CMendLines()
{
    g_mend_lines = _outer;
}

std::vector<std::string> CMendLines::Take()
{
    return std::exchange(_lines, {});
}

bool ParsePlayerFile(const ByteVector& bytes, bool plain_allowed, const char* root, CXMLFile& doc)
{
    ByteVector text = bytes;
    if (!(plain_allowed && StartsPlain(text))) ScrambleBytes(text.data(), static_cast<uint32_t>(text.size()));
    try {
        doc.LoadXml(text);   // a parse error is logged by the XML layer
    } catch (const std::exception&) {
        return false;
    }
    if (!doc.SelectSingleNode(std::string("/") + root).IsValid()) {
        GetLog().Error("Error: the root element '%s' is missing.", root);
        return false;
    }
    return true;
}

EPlayerFileRead ReadPlayerFile(const std::string& path, const PlayerFileKind& kind, CXMLFile& doc)
{
    // No user folder: there is nothing of the player's to read.
    if (path.empty()) return EPlayerFileRead::Missing;
    ByteVector bytes;
    const bool exists = FileExists(path);
    const std::string previous = PreviousVersionPath(path);
    if (exists && ReadAsKind(path, kind, bytes, doc)) return EPlayerFileRead::Read;
    const std::string aside = exists ? KeepAsideUnreadable(path) : std::string();
    if (exists) LogKeptAside(path, kind, aside);
    if (!FileExists(previous)) {
        if (exists) ReportFailure(EFailure::DamagedUserFile, path, aside);
        return exists ? EPlayerFileRead::Damaged : EPlayerFileRead::Missing;
    }
    if (!ReadAsKind(previous, kind, bytes, doc)) {
        GetLog().Error("Error: the previous version of the %s file ('%s') cannot be read either.", kind.what,
                       previous.c_str());
        ReportFailure(EFailure::DamagedUserFile, exists ? path : previous, aside);
        return exists ? EPlayerFileRead::Damaged : EPlayerFileRead::Missing;
    }
    GetLog().Warning("Warning: %s file '%s' is %s; its previous version '%s' is read instead.", kind.what,
                     path.c_str(), exists ? "damaged" : "missing", previous.c_str());
    ReportFailure(EFailure::UserFileFromPreviousCopy, path, previous);
    return EPlayerFileRead::Previous;
}

EPlayerFileRead LoadPlayerFile(const std::string& path, const PlayerFileKind& kind,
                               const std::function<PlayerFileMends(const CXMLFile&, const ReadPreviousVersion&)>& take,
                               const std::function<bool()>& save)
{
    CXMLFile doc;
    const EPlayerFileRead read = ReadPlayerFile(path, kind, doc);
    if (read != EPlayerFileRead::Read && read != EPlayerFileRead::Previous) return read;
    const std::string previous = PreviousVersionPath(path);
    const ReadPreviousVersion read_previous = [&](CXMLFile& into) {
        // For EPlayerFileRead::Previous the document is the previous version already.
        ByteVector bytes;
        if (read != EPlayerFileRead::Read || !FileExists(previous)) return false;
        if (ReadAsKind(previous, kind, bytes, into)) return true;
        GetLog().Warning("Warning: the previous version '%s' of the %s file cannot be read.", previous.c_str(), kind.what);
        return false;
    };
    const PlayerFileMends mended = take(doc, read_previous);
    if (mended.count > 0) {
        const std::string read_path = read == EPlayerFileRead::Previous ? previous : path;
        const std::string copy = KeepMendedCopy(read_path, kind, mended.count);
        if (!mended.said.empty())
            ReportFailure(EFailure::MendedUserFile, path,
                          mended.said + (copy.empty() ? "; the file as it was could not be kept"
                                                      : "; the file as it was is kept as \"" + copy + "\""));
    }
    // What the game goes on from is the player's data now: on disk at once, not at the next save.
    if (read == EPlayerFileRead::Previous || mended.count > 0) save();
    return read;
}

bool WritePlayerFile(const std::string& path, const PlayerFileKind& kind, const CXMLFile& doc)
{
    if (path.empty()) {
        GetLog().Warning("Warning: player file not saved: there is no user folder.");
        return false;
    }
    // The file being replaced is kept as the previous version only when it reads clean: the program's
    // own last save. One damaged on disk is moved aside; one that needs mending is copied aside.
    bool rotated = false;
    bool replaced_damaged = false;
    if (FileExists(path)) {
        ByteVector old;
        CXMLFile check;
        if (!ReadAsKind(path, kind, old, check)) {
            const std::string aside = KeepAsideUnreadable(path);
            LogKeptAside(path, kind, aside);
            ReportFailure(EFailure::DamagedUserFile, path, aside);
            replaced_damaged = true;
        } else if (CountMends(kind, check) == 0) {
            rotated = CFileSystem::WriteFile(PreviousVersionPath(path), old);
            if (!rotated) GetLog().Warning("Warning: the previous version of the %s file could not be kept.", kind.what);
        } else {
            replaced_damaged = true;
            const std::string copy = KeepCopyAside(path);
            if (PreviousReadsClean(path, kind))
                GetLog().Warning("Warning: %s file '%s' needs mending%s%s%s; the previous version stays as it is.",
                                 kind.what, path.c_str(), copy.empty() ? "" : " (kept as '", copy.c_str(),
                                 copy.empty() ? "" : "')");
            else
                GetLog().Message("The %s file '%s' needs mending%s%s%s; it does not become the previous version.",
                                 kind.what, path.c_str(), copy.empty() ? "" : " (kept as '", copy.c_str(),
                                 copy.empty() ? "" : "')");
        }
    }
    ByteVector bytes;
    doc.GetXml(bytes);
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    ScrambleBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const bool saved = CFileSystem::WriteFile(path, bytes);
    NoteUserFileSave(saved);
    // After a mend there is a clean previous version at once: the file just written, unless a clean
    // one is there (a first save of all, with nothing before it, keeps none).
    if (saved && !rotated && (replaced_damaged || FileExists(PreviousVersionPath(path))) && !PreviousReadsClean(path, kind))
        KeepWrittenAsPrevious(path, kind, bytes);
    return saved;
}
