/*
 * Checks a pasted key on the background queue and applies the verdict on the main queue, using one
 * process-wide record of the newest check. start cancels the previous token, bumps the generation
 * and sets the validating flag. The background task checks and stores the key. Its main-queue
 * continuation drops itself unless its token is uncancelled and its generation is still the
 * newest; otherwise it updates availability and then calls done.
 */
#include "Zeduv/Models/CloudKeyCheck.h"

#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/GroqKeyValidator.h"
#include "Zeduv/Engines/KeychainHelper.h"
#include "kit/TranscriptionEngineChoice.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Http.h"

namespace zeduv::CloudKeyCheck {

namespace {

using platform::core::CancellationToken;
namespace Dispatch = platform::core::Dispatch;

// The newest check of the process (main thread only).
struct Newest {
    // Incremented on each start; a continuation acts only while its copy still matches.
    std::uint64_t generation = 0;
    std::optional<CancellationToken> token;
    bool running = false;
};
Newest& newest() {
    static Newest n;
    return n;
}

}  // namespace

void start(const std::string& pasted, const std::string& keychainService,
           std::shared_ptr<platform::core::HttpSession> session, std::shared_ptr<CloudAvailability> availability,
           std::function<void(const Result&)> done) {
    auto& n = newest();
    if (n.token) n.token->cancel();
    CancellationToken token;
    n.token = token;
    n.running = true;
    const std::uint64_t generation = ++n.generation;
    if (availability) availability->setValidating(true);

    // Everything is captured by value, so the session and availability stay alive until the task
    // ends.
    Dispatch::background().async([pasted, keychainService, session, availability, done, token, generation] {
        Result result;
        {
            GroqKeyStore store(keychainService);
            GroqKeyValidator validator(*session);
            const auto replacement = store.checkAndStore(pasted, validator, token);
            result.verdict = replacement.verdict;
            result.stored = replacement.stored;
            // The keyring is asked only when the key was accepted but not stored.
            if (result.verdict == kit::GroqKeyVerdict::valid && !result.stored)
                result.keyringProblem = KeychainHelper::lastProblem();
        }
        Dispatch::main().async([result, availability, done, token, generation] {
            auto& n = newest();
            // Either test drops a superseded check, leaving running and the token to the newer
            // one.
            if (token.isCancelled() || generation != n.generation) return;  // a newer paste took over
            n.running = false;
            n.token.reset();
            if (availability) {
                if (availability->validating()) availability->setValidating(false);
                if (result.stored) availability->keyChanged();
                // The cloud is chosen only for a key that was both accepted and stored.
                if (result.stored && result.verdict == kit::GroqKeyVerdict::valid)
                    availability->setChoice(kit::TranscriptionEngineChoice::cloud);
            }
            if (done) done(result);
        });
    });
}

bool isRunning() { return newest().running; }

}  // namespace zeduv::CloudKeyCheck
