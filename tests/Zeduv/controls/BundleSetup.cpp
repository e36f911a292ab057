// The controls read the built resource bundle (fonts, symbols) like the application does.
#include "Zeduv/Foundation/ResourceBundle.h"

namespace {
const bool pointed = [] {
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    return true;
}();
}  // namespace
