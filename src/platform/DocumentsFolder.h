// The user's documents folder on this system: the XDG user directory "DOCUMENTS" (from
// $XDG_CONFIG_HOME/user-dirs.dirs, ~/.config when unset), else $HOME/Documents. A user
// directory that names the home folder itself (the XDG way of switching it off) is not
// taken: the data folder never lands loose in the home folder.
// Any thread; reads the environment and one small file.
#pragma once

#include <string>

namespace kova::platform {

// The documents folder without a trailing separator; created (with its parents) when
// missing. Empty when there is no home folder.
std::string UserDocumentsFolder();

// The home folder ($HOME, else the password database's entry), without a trailing
// separator; empty when neither gives one.
std::string UserHomeFolder();

}  // namespace kova::platform
