#pragma once
// The failures of the style store's edits, each with a localised description for the
// styles window's alert.
#include <cstddef>
#include <string>

namespace zeduv {

struct StylesError {
    enum class Kind {
        promptTooLong,        // count: the prompt's length in user-perceived characters
        duplicateName,        // another custom style has the name, ignoring case
        emptyName,            // nothing is left of the name once trimmed
        notFound,             // no style has the id
        cannotMutateBuiltIn,  // built-in styles are read-only
        // styles.json could not be written (detail says why). The change itself is in
        // effect: it is kept in memory, onChange ran and the change was announced; it
        // reaches the file with the next write that works.
        saveFailed,
    };
    Kind kind = Kind::notFound;
    std::size_t count = 0;
    std::string detail;

    static StylesError promptTooLong(std::size_t count) { return {Kind::promptTooLong, count, {}}; }
    static StylesError duplicateName() { return {Kind::duplicateName, 0, {}}; }
    static StylesError emptyName() { return {Kind::emptyName, 0, {}}; }
    static StylesError notFound() { return {Kind::notFound, 0, {}}; }
    static StylesError cannotMutateBuiltIn() { return {Kind::cannotMutateBuiltIn, 0, {}}; }
    static StylesError saveFailed(std::string detail) { return {Kind::saveFailed, 0, std::move(detail)}; }

    // "styles.error.promptTooLong" (formatted with the count and 5000),
    // "styles.error.duplicateName", "styles.error.emptyName", "styles.error.notFound",
    // "styles.error.builtInImmutable", "styles.error.saveFailed" (formatted with detail).
    std::string messageKey() const;
    // The localised message. Main thread (it goes through L).
    std::string localizedDescription() const;

    friend bool operator==(const StylesError&, const StylesError&) = default;
};

}  // namespace zeduv
