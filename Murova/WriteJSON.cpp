/*
 * Writes a result as JSON with 2-space indentation to a file named from the target with a .json
 * extension. The output path is resolved first. The result is then converted and checked for
 * non-finite numbers before it is serialized, and an exception from encoding becomes an encoding
 * error. The bytes reach writeFile only when all of this succeeded, and the write options are
 * ignored.
 */
#include "Murova/WriteJSON.h"

#include <cmath>

namespace murova {

namespace {

// The encoder writes a number that is not finite as null, which would not read back.
bool holdsNonFinite(const Json& json) {
    // Recurses through arrays and objects; integers, strings and other scalars never count as
    // non-finite.
    if (json.is_number_float()) return !std::isfinite(json.get<double>());
    if (json.is_structured()) {
        for (const auto& item : json) {
            if (holdsNonFinite(item)) return true;
        }
    }
    return false;
}

}  // namespace

ResultWriteOutcome WriteJSON::write(const TranscriptionResult& result, const std::string& to,
                                    const std::optional<ResultWriteOptions>&) {
    auto file = outputFile(to, ".json");
    if (!file) return platform::core::unexpected(file.error());
    std::string bytes;
    try {
        const Json json = toJson(result);
        if (holdsNonFinite(json)) {
            return platform::core::unexpected(ResultWritingError{ResultWritingError::Kind::invalidValue,
                                                                 "The result holds a number that is not finite"});
        }
        bytes = json.dump(2);
    } catch (const std::exception& e) {
        return platform::core::unexpected(ResultWritingError{ResultWritingError::Kind::encoding, e.what()});
    }
    return writeFile(*file, bytes);
}

}  // namespace murova
