// Where the game keeps its files: the per-user folder it runs in, and where font.dat and
// skysphere.bmp are found (the per-user folder first, so a player can replace them).
#pragma once
#include <string>
#include <vector>

// A data file looked for: its name, the path found (empty when none) and every place looked at, in order.
struct DataFile {
    std::string name;
    std::string path;
    std::vector<std::string> looked;
};

// The per-user folder, the program's folder and datafrombin taken from the program's folder, without repeats.
std::vector<std::string> datafolders(const std::string &userfolder, const std::string &programpath,
                                     const std::string &datafrombin);
// Looks for a file name in each folder in turn; the first regular file found wins.
DataFile finddatafile(const std::string &name, const std::vector<std::string> &folders);
// One line for a file that was not found, naming every place looked at.
std::string missingdatafile(const DataFile &file);
// The running program's path, read from /proc/self/exe; empty when it cannot be read.
std::string programpath();
// Creates the folder (missing parts private to the user) and enters it; empty, or what went wrong.
std::string enterfolder(const std::string &folder);

// Start-up: enters the per-user folder of util/datadir (else stays, saying why) and returns where data files are looked for.
std::vector<std::string> enteruserdatafolder();
