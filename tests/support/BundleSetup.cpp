// Set before any test of the binary runs: the built resource bundle (fonts, symbols, strings),
// unless a test makes its own. A binary built with ZEDUV_TEST_GSETTINGS_IN_MEMORY also reads
// desktop settings from memory: tests may change GNOME keys without touching the user's
// settings or needing dconf, and a test's private session bus cannot take GSettings'
// connection down with it.
//
// Test binaries take this file through zeduv_tests(... BUNDLE) or (... GSETTINGS_IN_MEMORY).
#include "Zeduv/Foundation/ResourceBundle.h"

#include <cstdlib>

namespace {
const bool bundleSetUp = [] {
#ifdef ZEDUV_TEST_GSETTINGS_IN_MEMORY
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
#endif
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    return true;
}();
}  // namespace
