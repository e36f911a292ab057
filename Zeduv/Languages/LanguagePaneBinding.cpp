/*
 * Registers the Language pane with a factory for its controller and a setup step that does
 * nothing.
 */
#include "Zeduv/Languages/LanguagePaneBinding.h"

#include "Zeduv/Languages/LanguageSettingsViewController.h"

namespace zeduv {

SettingsPaneBinding languagePaneBinding() {
    return {[] { return std::make_unique<LanguageSettingsViewController>(); },
            [](ChromaPaneViewController&, const SettingsServices&) {}};
}

}  // namespace zeduv
