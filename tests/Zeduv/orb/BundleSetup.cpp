// Every test of this binary reads the built resource bundle.
#include "Zeduv/Foundation/ResourceBundle.h"

namespace {
const bool pointed = [] {
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    return true;
}();
}  // namespace
