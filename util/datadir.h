// The per-user folders, as the XDG base-directory rules give them: where the game and the score server
// keep their files, and where the game keeps its settings. A variable that is unset, empty or not an
// absolute path is ignored, as those rules say, and the folder under $HOME is used instead.
#pragma once
#include <string>

// base/tessary when base is an absolute path, else home/underhome/tessary when home is one, else "".
std::string userfolder(const char *base, const char *home, const char *underhome);
// $XDG_DATA_HOME/tessary, else $HOME/.local/share/tessary; "" when neither gives a folder.
std::string userdatafolder();
// $XDG_CONFIG_HOME/tessary, else $HOME/.config/tessary; "" when neither gives a folder.
std::string userconfigfolder();
