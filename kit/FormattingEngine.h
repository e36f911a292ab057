#pragma once
// The interface of a rewrite engine: the transcript rewritten under a style's prompt, with
// the user's vocabulary words to keep as spelled.
//
// format() blocks its calling thread until the rewrite is known; callers run it on a
// background thread. Implementations may be called from any thread and from several
// threads at once. A cancelled call fails (its result is ignored).
#include "kit/FormattingCloudError.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <string>
#include <vector>

namespace kit {

using FormattingResult = platform::core::Expected<std::string, FormattingCloudError>;

class FormattingEngine {
public:
    virtual ~FormattingEngine() = default;
    virtual FormattingResult format(const std::string& text, const std::string& prompt,
                                    const std::vector<std::string>& vocabulary,
                                    const platform::core::CancellationToken& token) = 0;
};

}  // namespace kit
