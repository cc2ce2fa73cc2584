// The player files of the user folder ("Profiles.xml", "Hiscores.xml"): XML documents scrambled
// byte by byte on disk, written atomically with the previous good version kept beside them, and
// kept aside when they cannot be read.
#pragma once

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_log.h"

#include <functional>
#include <string>
#include <vector>

class CXMLFile;

// What a player file holds and how it is read.
struct PlayerFileKind {
    const char* root;      // the root element ("Profiles", "Hiscores")
    bool plain_allowed;    // a text that starts with '<' is read without unscrambling
    const char* what;      // the file's content in log lines ("profiles", "hiscores")
    // How many values a read of the document would have to mend or leave out (0: it reads clean).
    int (*count_mends)(const CXMLFile& doc);
};
extern const PlayerFileKind kProfilesFileKind;
extern const PlayerFileKind kHiscoresFileKind;

enum class EPlayerFileRead {
    Missing,    // no file of that name (and no previous version)
    Read,       // the document is read and holds the root element
    Previous,   // the file is missing or damaged; the previous version the last save kept is read
    Damaged     // the file exists but does not parse or lacks its root, and no previous version reads
};

// A line of a reader about a value it mends or leaves out (a warning), said unless the file is only
// being weighed (PlayerFileKind::count_mends runs quietly) or a CMendLines keeps it.
void MendLine(const char* format, ...) ZF_PRINTF(1, 2);

// While one lives, the lines MendLine would say are kept in it instead (in the one made last), for
// a reader that decides later which of them to say.
class CMendLines {
public:
    CMendLines();
    ~CMendLines();
    CMendLines(const CMendLines&) = delete;
    CMendLines& operator=(const CMendLines&) = delete;
    // The lines kept since it was made or last taken.
    std::vector<std::string> Take();

private:
    friend void MendLine(const char* format, ...);
    CMendLines* _outer;
    std::vector<std::string> _lines;
};

// What a read of a player file had to mend: how many values, and, for the player, what that cost
// in a few words ("player \"Ann\" was taken from the previous save"; "" says nothing).
struct PlayerFileMends {
    int count = 0;
    std::string said;
};

// Reads the previous version that a save kept beside a file into the document; false when there is
// none that reads as a file of its kind.
using ReadPreviousVersion = std::function<bool(CXMLFile& doc)>;

// Reads the bytes as a player file into the document: unscrambled first, except, when plain text is
// allowed, a text that starts with '<' (or a UTF-8 byte-order mark). False when the text does not
// parse or the root element is missing (the reason is logged).
bool ParsePlayerFile(const ByteVector& bytes, bool plain_allowed, const char* root, CXMLFile& doc);

// Reads the disk file of the path. A file that does not parse or lacks its root element is logged
// and moved aside ("<path>.bad-<n>") so that no later save overwrites it. When the file is damaged
// or missing, the previous version that a save kept ("<path>.prev") is read in its place (logged).
EPlayerFileRead ReadPlayerFile(const std::string& path, const PlayerFileKind& kind, CXMLFile& doc);

// Reads the file as ReadPlayerFile does and hands the document to `take`, which reads it into memory
// and says what it had to mend or leave out. `take` may read the previous version as well, to take
// from it what needs mending in the file (it reads none when the document is the previous version
// already). When values were mended, the file read is copied aside as it was, with a log line naming
// the copy, and what `take` said is one line on standard error with the copy's name. Whenever memory
// then holds other than the file on disk (the previous version was read, or values were mended),
// `save` writes it at once, so that the file reads clean again and the writer keeps a clean previous
// version beside it. Neither is called when there is nothing to read (EPlayerFileRead::Missing,
// EPlayerFileRead::Damaged).
EPlayerFileRead LoadPlayerFile(const std::string& path, const PlayerFileKind& kind,
                               const std::function<PlayerFileMends(const CXMLFile&, const ReadPreviousVersion&)>& take,
                               const std::function<bool()>& save);

// Writes the document scrambled to the path, atomically (a temporary file renamed over the old one).
// The file it replaces becomes the previous version only when it reads clean (the program's own
// save): one that needs mending is copied aside and one that does not read is moved aside, and
// neither ever takes the previous version's place. Then, unless the previous version reads clean,
// the file just written becomes the previous version as well when there was one (it is copied aside
// first) or the file replaced was damaged: after a mend both read clean. False when the document
// could not be written; the old file then stays as it was.
bool WritePlayerFile(const std::string& path, const PlayerFileKind& kind, const CXMLFile& doc);
