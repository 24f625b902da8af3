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

// The per-user folder: $XDG_DATA_HOME/tessary when that is an absolute path, else
// $HOME/.local/share/tessary; empty when neither variable gives an absolute path.
std::string userdatafolder(const char *xdgdatahome, const char *home);
// The folders data files are looked for in, in order and without repeats: the per-user folder (when
// known), the running program's own folder, and the installed data folder, which is datafrombin
// taken relative to the program's folder. programpath empty: the per-user folder alone.
std::vector<std::string> datafolders(const std::string &userfolder, const std::string &programpath,
                                     const std::string &datafrombin);
// Looks for a file name in each folder in turn; the first regular file found wins.
DataFile finddatafile(const std::string &name, const std::vector<std::string> &folders);
// One line for a file that was not found, naming every place looked at.
std::string missingdatafile(const DataFile &file);
// The running program's path, read from /proc/self/exe; empty when it cannot be read.
std::string programpath();
// Creates the folder (and missing parents, private to the user) and makes it the current folder.
// Returns an empty string on success, otherwise what went wrong.
std::string enterfolder(const std::string &folder);

// Start-up: enters the per-user folder (staying in the current one when that fails, with a line on
// standard error) and returns the folders data files are looked for in.
std::vector<std::string> enteruserdatafolder();
