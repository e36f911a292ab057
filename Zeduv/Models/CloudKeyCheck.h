#pragma once
// The check of a key pasted into the engine pane. The key is checked before it is stored
// (GroqKeyStore::checkAndStore, off the main thread), so a refused paste leaves the stored key
// alone. Only the newest check acts: starting one cancels the one before, whose verdict is then
// dropped. The check holds the cloud state itself: when its verdict arrives it clears the
// validating flag, announces a stored key and chooses the cloud for an accepted one, even when
// the pane that started it is gone. Main thread.
#include "kit/GroqKeyVerdict.h"
#include "platform/core/Keychain.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::core {
class HttpSession;
}

namespace zeduv {

class CloudAvailability;

namespace CloudKeyCheck {

struct Result {
    kit::GroqKeyVerdict verdict = kit::GroqKeyVerdict::unreachable;
    bool stored = false;  // the pasted key is now the stored key
    // Why the keyring did not keep an accepted key, when it said.
    std::optional<platform::core::KeychainError> keyringProblem;
};

// Sets the validating flag and starts the check; `done` runs on the main queue after the
// cloud state was updated, only when this is still the newest check.
void start(const std::string& pasted, const std::string& keychainService,
           std::shared_ptr<platform::core::HttpSession> session, std::shared_ptr<CloudAvailability> availability,
           std::function<void(const Result&)> done);

// Whether a check is running.
bool isRunning();

}  // namespace CloudKeyCheck

}  // namespace zeduv
