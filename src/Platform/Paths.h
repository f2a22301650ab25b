#pragma once
#include <QString>

namespace Platform {

// XDG base directories of this application. Folders are created on demand.
namespace Paths {
QString configDir();   // $XDG_CONFIG_HOME/Tarvo (~/.config/Tarvo)
QString stateDir();    // $XDG_STATE_HOME/Tarvo (~/.local/state/Tarvo)
QString logRoot();     // stateDir()/LOG: one day folder per date, one file per run
QString cacheDir();    // $XDG_CACHE_HOME/Tarvo, mode 0700: downloads and temporary files
QString dataDir();     // $XDG_DATA_HOME/Tarvo
} // namespace Paths

} // namespace Platform
