#pragma once
// The result of checking a cloud key against the service.
#include <string_view>

namespace kit {

enum class GroqKeyVerdict {
    valid,        // the models request was answered with a 2xx status
    rejected,     // the service refused the key (401 or 403)
    malformed,    // the text does not have the shape of a key; nothing was sent
    unreachable,  // any other status, an answer that is not HTTP, or a transport failure
};

std::string_view toString(GroqKeyVerdict verdict);

}  // namespace kit
