#pragma once
// How a refusal under an entry field looks, widget-free: the message, the dot's colour (the
// field takes it as its warning tint), the message's fixed colour, and the controls' states.
// The pin colour with a light yellow message for a duplicate or an identical pair, the
// destructive colour with a light pink message for a limit or a failed save.
#include "Zeduv/Interface/DynamicColor.h"
#include "kit/ReplacementRule.h"
#include "kit/ReplacementRules.h"
#include "kit/VocabularyBudget.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace zeduv {

struct RefusalLook {
    bool showsMessage = false;
    QString text;
    std::optional<DynamicColor> dotColor;  // also the field's warning tint
    QColor messageColor;
    bool showsEditIt = false;
    bool addEnabled = true;
    std::optional<std::size_t> duplicateIndex;  // store position of the rule duplicated

    static RefusalLook none() { return {}; }
    // The light yellow of a pin-coloured message and the light pink of a destructive one.
    static QColor pinMessageColor();
    static QColor destructiveMessageColor();

    // The rules section's look for the result of ReplacementRules::check on its entry.
    static RefusalLook forRule(const std::optional<kit::ReplacementRules::Rejection>& rejection,
                               const std::vector<kit::ReplacementRule>& rules);
    // The word field's look for a VocabularyBudget::check rejection (never `empty`).
    static RefusalLook forWord(const kit::VocabularyBudget::Rejection& rejection);
    // A write that failed: the message of `key`, destructive; the entry may be tried again.
    static RefusalLook saveFailed(const char* key);
};

}  // namespace zeduv
