#pragma once
// How the settings window makes the Language pane. The pane receives nothing when shown: it
// reads the language store itself.
#include "Zeduv/Contracts/SettingsPaneBinding.h"

namespace zeduv {

SettingsPaneBinding languagePaneBinding();

}  // namespace zeduv
