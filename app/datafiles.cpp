/*
 * Works out which folders data files are looked for in, and finds a named file in them, the first
 * match winning. At start-up enteruserdatafolder creates and enters the per-user folder, or stays
 * in the current one and says why. datafolders then lists that folder, the executable's folder and
 * a data folder relative to it. finddatafile walks that list and records each candidate path so
 * that missingdatafile can name them all. programpath reads the executable's path from
 * /proc/self/exe, and when that comes back empty the two program-relative folders are left out.
 */
#include "app/datafiles.h"

#include "util/datadir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef TESSARY_DATA_FROM_BIN
// The path is taken relative to the executable's folder, and a build may define it beforehand to
// use another.
#define TESSARY_DATA_FROM_BIN "../share/tessary"
#endif

std::vector<std::string> datafolders(const std::string &userfolder, const std::string &programpath,
                                     const std::string &datafrombin)
{
    std::vector<std::string> folders;
    // Each folder is normalised and stripped of a trailing slash, and empty or already-listed
    // entries are skipped, so a folder keeps the place of its first appearance. With the program
    // at /usr/bin/tessary, "/usr/bin/../share/tessary" becomes "/usr/share/tessary".
    auto add = [&](const fs::path &folder) {
        std::string f = folder.lexically_normal().string();
        // The size test keeps a lone "/" intact.
        if (f.size() > 1 && f.back() == '/')
            f.pop_back();
        if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end())
            folders.push_back(f);
    };
    add(userfolder);
    // Without the program's path, only the user folder is listed.
    if (!programpath.empty()) {
        fs::path bin = fs::path(programpath).parent_path();
        add(bin);
        add(bin / datafrombin);
    }
    return folders;
}

DataFile finddatafile(const std::string &name, const std::vector<std::string> &folders)
{
    // path stays empty unless a regular file is found, so a folder with the name does not count.
    DataFile file{name, "", {}};
    for (const std::string &folder : folders) {
        std::string candidate = (fs::path(folder) / name).string();
        file.looked.push_back(candidate);
        // Errors are swallowed, so an entry that cannot be examined counts as not found and the
        // search moves on.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            file.path = candidate;
            break;
        }
    }
    return file;
}

std::string missingdatafile(const DataFile &file)
{
    std::string line = file.name + " was not found; looked for ";
    for (size_t i = 0; i < file.looked.size(); i++)
        line += (i ? ", " : "") + file.looked[i];
    // With no folders at all, the line ends "looked for it nowhere".
    if (file.looked.empty())
        line += "it nowhere";
    return line;
}

std::string programpath()
{
    std::error_code error;
    // On Linux this entry links to the running executable; any error yields an empty string rather
    // than a partial path.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string enterfolder(const std::string &folder)
{
    if (folder.empty())
        return "no folder given";
    // Each missing part is made private to the user, as the per-user folders should be.
    fs::path sofar;
    // The path is built one element at a time: for "/a/b" it checks "/", then "/a", then "/a/b".
    for (const fs::path &part : fs::path(folder)) {
        sofar /= part;
        // A folder already there is left as it is (the browser's file system refuses to make "/").
        std::error_code error;
        if (fs::is_directory(sofar, error))
            continue;
        // EEXIST is accepted as well, for a folder that appears between the check and mkdir.
        if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + sofar.string() + ": " + std::strerror(errno);
    }
    if (chdir(folder.c_str()) != 0)
        return "cannot enter " + folder + ": " + std::strerror(errno);
    return "";
}

std::vector<std::string> enteruserdatafolder()
{
    std::string folder = userdatafolder();
    std::string problem = folder.empty() ? "neither XDG_DATA_HOME nor HOME is set" : enterfolder(folder);
    if (!problem.empty()) {
        // Files are then read and written in the current folder, as before there was a per-user one.
        std::fprintf(stderr, "tessary: %s; staying in the current folder\n", problem.c_str());
        std::error_code error;
        // If even the current path cannot be read, folder becomes empty, and datafolders drops it.
        folder = fs::current_path(error).string();
    }
    return datafolders(folder, programpath(), TESSARY_DATA_FROM_BIN);
}
