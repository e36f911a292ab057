// Every test of this binary reads the built resource bundle unless it makes its own.
#include "Zeduv/App/ResourceBundle.h"

namespace {
const bool pointed = [] {
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    return true;
}();
}  // namespace
