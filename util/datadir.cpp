/*
 * Builds the per-user folder path from a base-directory variable or the home folder and normalises
 * it lexically, without touching the file system.
 */
#include "util/datadir.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Null and relative paths, including the empty string, fail this test.
bool absolute(const char *path) { return path && path[0] == '/'; }

} // namespace

std::string userfolder(const char *base, const char *home, const char *underhome)
{
    std::filesystem::path folder;
    if (absolute(base))
        folder = std::filesystem::path(base) / "tessary";
    else if (absolute(home))
        folder = std::filesystem::path(home) / underhome / "tessary";
    else
        return "";
    return folder.lexically_normal().string();
}

std::string userdatafolder() { return userfolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), ".local/share"); }

std::string userconfigfolder() { return userfolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ".config"); }
