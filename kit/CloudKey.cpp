/*
 * Reads a stored cloud key. An absent or blank key leaves the object as default-constructed, a
 * control character marks it malformed without keeping its text, and otherwise the trimmed text is
 * kept.
 */
#include "kit/CloudKey.h"

#include "platform/core/Text.h"

namespace kit {

CloudKey::CloudKey(std::optional<std::string> stored) {
    if (!stored) return;
    std::string trimmed = platform::core::Text::trimmed(*stored);
    if (trimmed.empty()) return;
    if (hasControlCharacter(trimmed)) {
        status_ = Status::malformed;
        return;
    }
    status_ = Status::present;
    text_ = std::move(trimmed);
}

CloudKey CloudKey::locked() {
    CloudKey key;
    key.status_ = Status::locked;
    return key;
}

bool CloudKey::hasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C0 controls, a tab or newline inside the key among them, and DEL all count.
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080..U+009F in UTF-8: C2 80 .. C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // Testing the byte after a C2 lead byte finds the C1 controls without decoding the
            // UTF-8.
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace kit
