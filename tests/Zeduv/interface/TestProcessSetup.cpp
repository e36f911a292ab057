// Set before any test runs: the built resource bundle (unless a test makes its own), and
// GSettings on the in-memory backend, so tests may change GNOME keys without touching the
// user's settings or needing dconf.
#include "Zeduv/Foundation/ResourceBundle.h"

#include <cstdlib>

namespace {
const bool prepared = [] {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    return true;
}();
}  // namespace
