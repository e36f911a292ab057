// Every test of this binary reads the built resource bundle, and desktop settings from memory
// (a test's private session bus must not take GSettings' connection down with it).
#include "Zeduv/Foundation/ResourceBundle.h"

#include <cstdlib>

namespace {
const bool pointed = [] {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    return true;
}();
}  // namespace
