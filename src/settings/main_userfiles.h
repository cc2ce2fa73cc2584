// Helpers for the per-user files and the program's global variables.
#pragma once

#include <string>

class CVariableRegistry;
class CXMLNode;

// The named variables the scenes and the application hand to one another ("test_mode",
// "cur_level_file", "is_last_level", "city_caller_scene" ...).
CVariableRegistry& GetGlobalVars();

// Moves a user file that cannot be read aside under a new name ("<path>.bad-<n>", the first n
// not taken), so that it is never overwritten. Returns the new name, or "" when it could not be moved.
std::string KeepAsideUnreadable(const std::string& path);

// Copies a user file whose content had to be mended aside under a new name ("<path>.bad-<n>"),
// unless such a copy of the same bytes exists already. Returns the copy's name ("" when it could
// not be made).
std::string KeepCopyAside(const std::string& path);

// How a whole number was read from an attribute of a user file.
enum class ENumberRead {
    Missing,     // no such attribute: the default is used
    Read,        // the text is wholly a decimal integer in the int range
    Malformed    // anything else ("NaN", "1e40", "1.5e9", " 12junk", ""): the default is used
};
ENumberRead ReadWholeNumber(const CXMLNode& node, const char* name, int def, int& value);
// A text as a log line quotes it: at most 40 characters, with "..." after a longer one.
std::string QuotedText(const std::string& text);
// The attribute's text quoted so.
std::string QuotedAttribute(const CXMLNode& node, const char* name);

// The copy of a player file's previous good version that a save keeps beside it ("<path>.prev").
std::string PreviousVersionPath(const std::string& path);

// The outcome of a save of a user file to its path (a run without a user folder reports that at its
// start and notes nothing). A failure after a success, or the first one, leaves a notice for the
// player, taken once; a save that works again ends the failure, so the next one is said again.
void NoteUserFileSave(bool saved);
// True once for each failure noted since the last success (then false until another one).
bool TakeSaveFailureNotice();

// Seconds after which a temporary file of a save is taken as left by a save that never finished.
inline constexpr int kStaleTemporaryAge = 60;
// Removes the temporary files that saves of the user files ("Config.xml", "Profiles.xml",
// "Hiscores.xml" and the previous versions of the last two) left in the user folder when the game
// was killed; returns how many.
int RemoveStaleUserTemporaries(int min_age_s = kStaleTemporaryAge);
