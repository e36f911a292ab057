#pragma once
// How the settings window makes and feeds the transcription-engine pane.
#include "Zeduv/Contracts/SettingsPaneBinding.h"

namespace zeduv {

// make: a new ModelSettingsViewController. inject: the local service, the cloud state, the
// three model callbacks, then both rebuilds (the cloud card first).
SettingsPaneBinding modelPaneBinding();

}  // namespace zeduv
