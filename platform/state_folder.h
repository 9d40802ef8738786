// The folder that holds everything the system keeps between runs here (the
// registry files, the common application data folder): $QVAIO_ROOT, else
// $XDG_STATE_HOME/qvaio, else ~/.local/state/qvaio.
#pragma once

#include <filesystem>

// Read from the environment on every call, so tests can point it elsewhere.
// The folder is not created.
std::filesystem::path StateFolder();
