#pragma once
// The vocabulary section's pane for the settings window: a new Vocabulary pane, given the
// application's word store and then its rule store every time the section is shown.
#include "Zeduv/Contracts/SettingsPaneBinding.h"

namespace zeduv {

SettingsPaneBinding vocabularyPaneBinding();

}  // namespace zeduv
