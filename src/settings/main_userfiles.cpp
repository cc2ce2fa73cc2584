/*
 * Gathers helpers shared by the per-user files: a registry of global variables built on first use,
 * a strict reader of integer attributes, quoting of text for log lines, tracking of failed saves
 * for a notice to the player, moving or copying a broken file aside under the first free
 * "<path>.bad-<n>" name, and sweeping away temporaries left by saves. NoteUserFileSave sets two
 * file-local flags and TakeSaveFailureNotice clears one of them, so a notice is taken only once.
 */
#include "settings/main_userfiles.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_userfolder.h"
#include "engine/base/engine_xml.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

CVariableRegistry& GetGlobalVars()
{
    static CVariableRegistry vars;
    return vars;
}

// Value gets the default first, so every return other than Read leaves the default in it. Example:
// "-" has digits 1 and size 1, so it is Malformed; "-12" reads as -12.
ENumberRead ReadWholeNumber(const CXMLNode& node, const char* name, int def, int& value)
{
    value = def;
    if (!node.HasAttribute(name)) return ENumberRead::Missing;
    const std::string text = node.GetAttribute(name);
    // An optional minus and decimal digits, nothing before or after them.
    const size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return ENumberRead::Malformed;
    // Cleared because strtoll only sets errno on overflow; a 30-digit text gives ERANGE and is
    // Malformed.
    errno = 0;
    const long long read = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || read < INT_MIN || read > INT_MAX) return ENumberRead::Malformed;
    value = static_cast<int>(read);
    return ENumberRead::Read;
}

std::string QuotedText(const std::string& text)
{
    // Example: a 50-character text becomes its first 40 characters plus "...", all in quotes.
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

std::string QuotedAttribute(const CXMLNode& node, const char* name) { return QuotedText(node.GetAttribute(name)); }

namespace {
bool g_save_failing = false;   // the last save noted failed
bool g_notice_due = false;     // the player has not been told of it yet
} // namespace

void NoteUserFileSave(bool saved)
{
    // Only a change from success to failure raises the notice, so repeated failures raise no new
    // one.
    if (!saved && !g_save_failing) g_notice_due = true;
    g_save_failing = !saved;
}

bool TakeSaveFailureNotice()
{
    return std::exchange(g_notice_due, false);
}

std::string KeepAsideUnreadable(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::string();
    // Tries ".bad-1" up to ".bad-999"; a failed rename gives "" and no further name is tried.
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = path + ".bad-" + std::to_string(n);
        if (fs::exists(candidate, ec)) continue;
        fs::rename(path, candidate, ec);
        return ec ? std::string() : candidate;
    }
    return std::string();
}

std::string KeepCopyAside(const std::string& path)
{
    namespace fs = std::filesystem;
    ByteVector bytes;
    if (!CFileSystem::ReadDiskFile(path.c_str(), bytes)) return std::string();
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = path + ".bad-" + std::to_string(n);
        if (fs::exists(candidate, ec)) {
            ByteVector kept;
            // A copy holding the same bytes is returned as is, so mending the same content again
            // adds no copy.
            if (CFileSystem::ReadDiskFile(candidate.c_str(), kept) && kept == bytes) return candidate;
            continue;
        }
        return CFileSystem::WriteFile(candidate, bytes) ? candidate : std::string();
    }
    return std::string();
}

std::string PreviousVersionPath(const std::string& path)
{
    return path + ".prev";
}

int RemoveStaleUserTemporaries(int min_age_s)
{
    int removed = 0;
    for (const char* name : {"Config.xml", "Profiles.xml", "Hiscores.xml"})
        removed += CFileSystem::RemoveStaleTemporaries(UserFilePath(name), min_age_s);
    // Only these two files have ".prev" copies; an empty path, with no user folder, is skipped.
    for (const char* name : {"Profiles.xml", "Hiscores.xml"}) {
        const std::string path = UserFilePath(name);
        if (!path.empty()) removed += CFileSystem::RemoveStaleTemporaries(PreviousVersionPath(path), min_age_s);
    }
    return removed;
}
