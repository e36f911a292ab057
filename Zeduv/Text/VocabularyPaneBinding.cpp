/*
 * Builds the vocabulary pane's settings binding: make creates a new controller, and inject hands
 * it the word store and the rule store.
 */
#include "Zeduv/Text/VocabularyPaneBinding.h"

#include "Zeduv/Text/VocabularySettingsViewController.h"

namespace zeduv {

SettingsPaneBinding vocabularyPaneBinding() {
    SettingsPaneBinding binding;
    binding.make = [] { return std::make_unique<VocabularySettingsViewController>(); };
    binding.inject = [](ChromaPaneViewController& pane, const SettingsServices& services) {
        auto* vocabularyPane = dynamic_cast<VocabularySettingsViewController*>(&pane);
        // A pane of any other type gets nothing.
        if (!vocabularyPane) return;
        vocabularyPane->setVocabulary(services.vocabulary);
        vocabularyPane->setReplacements(services.replacements);
    };
    return binding;
}

}  // namespace zeduv
