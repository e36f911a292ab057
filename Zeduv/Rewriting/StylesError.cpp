/*
 * Maps each kind of style-store failure to its localisation key, then fills that message's
 * placeholders from the error's fields.
 */
#include "Zeduv/Rewriting/StylesError.h"

#include "Zeduv/Foundation/L.h"

namespace zeduv {

namespace {
// A separate constant from the formatting service's prompt limit; both are 5000.
constexpr std::size_t promptLimit = 5000;
}

std::string StylesError::messageKey() const {
    switch (kind) {
    case Kind::promptTooLong: return "styles.error.promptTooLong";
    case Kind::duplicateName: return "styles.error.duplicateName";
    case Kind::emptyName: return "styles.error.emptyName";
    case Kind::notFound: return "styles.error.notFound";
    case Kind::cannotMutateBuiltIn: return "styles.error.builtInImmutable";
    case Kind::saveFailed: return "styles.error.saveFailed";
    }
    // Reached only for a value outside the named kinds, which falls back to the not-found message.
    return "styles.error.notFound";
}

std::string StylesError::localizedDescription() const {
    const std::string text = L(messageKey());
    switch (kind) {
    // Example: a 5200-character prompt fills the message with "5200" and "5000".
    case Kind::promptTooLong: return formatText(text, {std::to_string(count), std::to_string(promptLimit)});
    case Kind::saveFailed: return formatText(text, {detail});
    default: return text;
    }
}

}  // namespace zeduv
