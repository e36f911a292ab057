#pragma once
// What the style editor shows for a selection, without widgets: built-in or custom, crossed
// with whether a cloud key is usable (every style-row state but noKey).
#include "kit/StyleRowState.h"

#include <cstddef>
#include <string>

namespace zeduv {

struct StyleEditorLook {
    enum class PromptColor { textPrimary, textSecondary, textTertiary };
    enum class Footer { duplicate, editActions, none };

    bool editable = false;              // name field, emoji, toggle, select and prompt
    bool showsNameField = false;        // the pill field; otherwise the read-only name label
    bool showsNoKeyBadge = false;       // badge beside the name and the read-only subtitle
    bool showsReadOnlyHint = false;
    bool showsCloudNote = false;
    bool showsNoKeyBanner = false;
    bool showsCounter = false;
    PromptColor promptColor = PromptColor::textSecondary;
    Footer footer = Footer::none;
    bool duplicateEnabled = false;

    static bool keyUsable(kit::StyleRowState state) { return state != kit::StyleRowState::noKey; }
    static StyleEditorLook make(bool custom, kit::StyleRowState state);

    friend bool operator==(const StyleEditorLook&, const StyleEditorLook&) = default;
};

// The counter under the prompt: "<count> / 5000", over the limit when the count exceeds it.
struct PromptCounter {
    std::size_t count = 0;
    std::string text() const;
    bool overLimit() const;
    static PromptCounter of(std::string_view prompt);
};

}  // namespace zeduv
