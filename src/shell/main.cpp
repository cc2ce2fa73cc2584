// Entry point of the game.
#include "shell/main_entry.h"

// The data folder comes from the program folder and build-time settings; the shared entry then
// runs the game.
int main(int argc, char** argv)
{
    EntryOptions options;
    options.data_dir = ChooseGameFolder(ProgramFolder(), ZF_DATA_FROM_PROGRAM, ZF_DATA_DIR);
    options.stats_host = ZF_STATS_HOST;
    return ZerafineMain(argc, argv, options);
}
