#pragma once
// Asks the cloud service whether it accepts a key: one GET of the models list, never
// retried. Blocking: call it from a background thread and bring the verdict back to the
// main thread.
#include "kit/GroqKeyVerdict.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Http.h"

#include <string>

namespace zeduv {

class GroqKeyValidator {
public:
    // The application gives kit::CloudTransport::shared().
    explicit GroqKeyValidator(platform::core::HttpSession& session) : session_(session) {}

    // malformed without a request when the trimmed text does not look like a key; valid for
    // 2xx; rejected for 401 and 403; unreachable for anything else (other statuses, transport
    // failures, a cancelled check, and without a request when the setting "cloudAPIBaseURL"
    // cannot be used). Never fails.
    kit::GroqKeyVerdict validate(const std::string& key,
                                 const platform::core::CancellationToken& token = platform::core::CancellationToken::none()) const;

private:
    platform::core::HttpSession& session_;
};

}  // namespace zeduv
