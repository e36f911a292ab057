/*
 * Checks a key with one request for the models list and maps the outcome to a verdict. The key's
 * shape is checked first, so a malformed key is never sent; after that, only the status decides.
 */
#include "Zeduv/Engines/GroqKeyValidator.h"

#include "kit/GroqWire.h"
#include "platform/core/Text.h"

namespace zeduv {

kit::GroqKeyVerdict GroqKeyValidator::validate(const std::string& key, const platform::core::CancellationToken& token) const {
    const std::string trimmed = platform::core::Text::trimmed(key);
    if (!kit::GroqWire::looksLikeKey(trimmed)) return kit::GroqKeyVerdict::malformed;
    // No usable address: the service cannot be asked, which says nothing about the key.
    auto request = kit::GroqWire::modelsRequest(trimmed);
    if (!request) return kit::GroqKeyVerdict::unreachable;
    auto answer = session_.send(*request, token);
    if (!answer) return kit::GroqKeyVerdict::unreachable;
    const int status = answer->status;
    if (status >= 200 && status <= 299) return kit::GroqKeyVerdict::valid;
    // Only 401 and 403 mean the key is refused; other statuses such as 429 or 500 say nothing
    // about the key and give unreachable.
    if (status == 401 || status == 403) return kit::GroqKeyVerdict::rejected;
    return kit::GroqKeyVerdict::unreachable;
}

}  // namespace zeduv
