#pragma once
// Where the program is and where it may keep a user's data. Both answers are
// absolute paths without a trailing separator; an empty text means the system
// could not tell. Nothing here creates folders.

#include <string>

// The full path of the running executable, symbolic links resolved.
std::string Platform_ExecutablePath();

// The user's data folder: $XDG_DATA_HOME when it holds an absolute path, else
// $HOME/.local/share, with the home folder taken from the password database
// when HOME is unset or empty.
std::string Platform_UserDataFolder();
