// Failures the player must act on, reported by their kind and the file or folder they concern. Each
// becomes one line on standard error, once for its file or folder, naming it and what to do; the
// log's rows about it are written by the caller, in their own words, beside the report. Warnings and
// errors that are reported as no failure stay in the log.
#pragma once

#include <string>

enum class EFailure {
    MissingGameFile,            // a file of the game folder is not there
    DamagedGameFile,            // a file of the game folder is there but cannot be used
    UnreadableGameFile,         // a file of the game folder is missing or damaged (the reader cannot tell)
    DamagedUserFile,            // a file of the user folder cannot be read; the game goes on without it
    UserFileFromPreviousCopy,   // a file of the user folder cannot be read; its previous copy was read
    MendedUserFile,             // a file of the user folder was read, some of it mended (the detail: what
                                // that cost the player and where the file as it was is kept)
    UnwritableUserFolder,       // a file (the path) could not be written in its folder
    UnusableUserFolder,         // there is no folder for the user's files (the path: the folder, or "")
};

// Reports the failure of the path (as the program names it: a game file's path with backslashes is
// shown with slashes). `detail` says more in a few words: the line of a parse error, the copy a
// damaged file is kept as, why a folder cannot be used.
void ReportFailure(EFailure kind, const std::string& path, const std::string& detail = std::string());

// The line on standard error for the failure ("Zerafine: ..."), `log` being the log's file ("" when
// there is none); and the same as a sentence within another line, without prefix and log.
std::string FailureLine(EFailure kind, const std::string& path, const std::string& detail, const std::string& log);
std::string FailureSentence(EFailure kind, const std::string& path, const std::string& detail);

// The log's file that the lines name (set by the log once it is made).
void SetFailureLogPath(const std::string& path);

// A start that may fail holds the reports; released, each is said. A failed start takes the first
// held failure of a game file as the cause its own line names (its sentence, "" when none was held),
// and the rest are said when released.
void HoldFailureReports();
std::string TakeHeldGameFileFailure();
void ReleaseFailureReports();

// Forgets what was said and held (a test's next run).
void ResetFailureReports();
