/*
 * Derives what the style editor shows from two inputs: whether the selection is a custom style,
 * and whether the cloud state leaves a key usable. It also counts a prompt's graphemes against the
 * service's prompt limit for the counter under the prompt.
 */
#include "Zeduv/Styles/StyleEditorLook.h"

#include "Zeduv/Rewriting/AIStylesService.h"
#include "platform/core/Text.h"

namespace zeduv {

StyleEditorLook StyleEditorLook::make(bool custom, kit::StyleRowState state) {
    StyleEditorLook look;
    const bool key = keyUsable(state);
    look.editable = custom && key;
    look.showsNameField = look.editable;
    look.showsNoKeyBadge = !custom && !key;
    look.showsReadOnlyHint = !custom && key;
    look.showsCloudNote = key;
    look.showsNoKeyBanner = custom && !key;
    look.showsCounter = look.editable;
    // Three tiers of ink. An editable custom style gets primary ink, a read-only style with a
    // usable key gets secondary, and any style without a key gets tertiary. For example, a custom
    // style in noKey is not editable and has no key, so it gets textTertiary.
    look.promptColor = look.editable ? PromptColor::textPrimary
                       : key         ? PromptColor::textSecondary
                                     : PromptColor::textTertiary;
    // A built-in always gets the Duplicate footer, which duplicateEnabled turns off without a key.
    // A custom style gets the edit actions only when editable, and otherwise no footer.
    look.footer = !custom ? Footer::duplicate : look.editable ? Footer::editActions : Footer::none;
    look.duplicateEnabled = !custom && key;
    return look;
}

std::string PromptCounter::text() const {
    return std::to_string(count) + " / " + std::to_string(AIStylesService::maxPromptLength);
}

bool PromptCounter::overLimit() const { return count > AIStylesService::maxPromptLength; }

// Counts graphemes, not bytes, so an emoji made of several code points counts as one toward the
// limit.
PromptCounter PromptCounter::of(std::string_view prompt) {
    return PromptCounter{platform::core::Text::graphemeCount(prompt)};
}

}  // namespace zeduv
