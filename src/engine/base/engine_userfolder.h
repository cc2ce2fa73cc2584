// The per-user folder that holds the settings, profiles, hiscores, the log and screenshots.
#pragma once

#include <string>

// The user folder with a trailing '/', made with mode 0700 on first use: "Tovrin/Zerafine/" under
// $XDG_DATA_HOME, or under "$HOME/.local/share" when that is unset, empty or not an absolute path.
// "" when the folder cannot be made: then no user file is read from or written to any other place.
// A folder that cannot be made or written is reported on standard error once.
const std::string& GetUserDataFolder();
// The user folder + name; "" without a user folder (so that nothing lands in the current folder).
std::string UserFilePath(const std::string& name);
// True when files can be created in the user folder.
bool IsUserFolderWritable();

// How a user folder is found and made; the parts of the one above, for any environment.
struct UserFolderState {
    std::string path;     // with a trailing '/'; "" when it cannot be made
    bool writable = false;
    std::string problem;  // why it cannot be made or written; "" when all is well
};
// Makes (when missing) and checks the folder "Tovrin/Zerafine/" below the data home given by the
// values of XDG_DATA_HOME and HOME (null when unset).
UserFolderState MakeUserFolder(const char* xdg_data_home, const char* home);

// The user folder held by this process for as long as the object lives, so that a second game
// started meanwhile on the same folder can tell and end: two games would each save their players
// over the other's, and the second's log would move the first's aside. The hold is the kernel's
// lock on the folder, so it goes with the process however it ends, and programs the game starts
// do not inherit it.
class CUserFolderHold {
public:
    CUserFolderHold() = default;
    ~CUserFolderHold();
    CUserFolderHold(const CUserFolderHold&) = delete;
    CUserFolderHold& operator=(const CUserFolderHold&) = delete;

    // False only when another holder has the folder. A folder that cannot be held (none, or one
    // on a file system without such locks) is used without the hold.
    bool Take(const std::string& folder);

private:
    int _fd = -1;
};
