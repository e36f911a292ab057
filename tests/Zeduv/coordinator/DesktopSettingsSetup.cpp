// The application builds windows (the quick-access orb) whose views read the desktop's
// settings. In this binary they come from memory, not from dconf: dconf's session-bus
// connection would end the process when a test's private bus goes away.
#include <cstdlib>

namespace {
const bool inMemory = [] {
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
    return true;
}();
}  // namespace
