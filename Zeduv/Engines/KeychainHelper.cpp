/*
 * Wraps the keyring calls so that each result updates one shared record of the last problem:
 * check() clears it on success and replaces it on failure, logging and notifying only when the
 * failure kind changes. keychainState() holds the backend override, the problem and the handler
 * under one mutex, and keychainBackend() picks the test backend when one is set, else the platform
 * keyring. Reads pass Unlock::never; writes may unlock only off the main thread.
 */
#include "Zeduv/Engines/KeychainHelper.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <mutex>

namespace zeduv::KeychainHelper {

using platform::core::Expected;
using platform::core::KeychainError;
namespace Keychain = platform::core::Keychain;

namespace {

// Every field is guarded by mutex; a set backend replaces the platform keyring for all calls.
struct KeychainState {
    std::mutex mutex;
    std::optional<Backend> backend;
    std::optional<KeychainError> problem;
    std::function<void(const KeychainError&)> onProblem;
};

KeychainState& keychainState() {
    // A function-local static: built on first use, with thread-safe initialisation.
    static KeychainState s;
    return s;
}

Backend keychainBackend() {
    std::lock_guard lock(keychainState().mutex);
    // The backend is copied out under the lock, so the keyring call itself runs without holding
    // the mutex.
    if (keychainState().backend) return *keychainState().backend;
    return Backend{
        [](const std::string& s) { return Keychain::contains(s); },
        [](const std::string& s, Keychain::Unlock u) { return Keychain::load(s, u); },
        [](const std::string& s, std::string_view secret, Keychain::Unlock u) {
            // The item's label in the keyring names the service.
            return Keychain::save(s, secret, "Zeduv API key (" + s + ")", u);
        },
        [](const std::string& s) { return Keychain::remove(s); },
    };
}

void noteSuccess() {
    std::lock_guard lock(keychainState().mutex);
    keychainState().problem.reset();
}

void noteProblem(const KeychainError& error) {
    std::function<void(const KeychainError&)> notify;
    {
        std::lock_guard lock(keychainState().mutex);
        // Only a change of kind counts as new: two locked failures in a row log and notify once,
        // while a failed one after a locked one notifies again. The stored error is replaced
        // either way.
        const bool isNew = !keychainState().problem || keychainState().problem->kind != error.kind;
        keychainState().problem = error;
        if (!isNew) return;
        // The handler is copied and called after the lock is released, so it may call back into
        // this namespace without deadlocking.
        notify = keychainState().onProblem;
    }
    // The message comes from the keyring layer and never holds the secret.
    platform::core::Log::event(platform::core::Emoji::warning, "Keyring: " + error.message);
    if (notify) notify(error);
}

template <typename T>
bool check(const Expected<T, KeychainError>& result) {
    if (result) {
        noteSuccess();
        return true;
    }
    noteProblem(result.error());
    return false;
}

}  // namespace

namespace {
// The main thread never waits for the user to unlock the keyring; a write from a background
// thread is the user's own action (a pasted key) and may ask.
Keychain::Unlock unlockHere() {
    return platform::core::Dispatch::main().isMainThread() ? Keychain::Unlock::never : Keychain::Unlock::allowed;
}
}  // namespace

Expected<std::optional<std::string>, KeychainError> read(const std::string& service) {
    auto result = keychainBackend().load(service, Keychain::Unlock::never);
    // The result is returned whether or not it failed; check() only records the problem.
    check(result);
    return result;
}

std::optional<std::string> load(const std::string& service) {
    auto result = read(service);
    if (!result) return std::nullopt;
    // A failed read and a missing item both give nullopt.
    return *result;
}

void save(const std::string& value, const std::string& service) {
    check(keychainBackend().save(service, value, unlockHere()));
}

void remove(const std::string& service) { check(keychainBackend().remove(service)); }

bool exists(const std::string& service) {
    auto result = keychainBackend().contains(service);
    // A failed lookup counts as no item.
    return check(result) && *result;
}

std::optional<KeychainError> lastProblem() {
    std::lock_guard lock(keychainState().mutex);
    return keychainState().problem;
}

std::string problemTextKey(const KeychainError& problem) {
    switch (problem.kind) {
    case KeychainError::Kind::unavailable: return "cloud.keychain.unavailable";
    case KeychainError::Kind::locked: return "cloud.keychain.locked";
    case KeychainError::Kind::failed: return "cloud.keychain.failed";
    }
    // Reached only for a kind outside the three cases.
    return "cloud.keychain.failed";
}

void setOnProblem(std::function<void(const KeychainError&)> onProblem) {
    std::lock_guard lock(keychainState().mutex);
    keychainState().onProblem = std::move(onProblem);
}

void setBackend(std::optional<Backend> b) {
    std::lock_guard lock(keychainState().mutex);
    keychainState().backend = std::move(b);
    // Swapping the backend clears the recorded problem; the handler stays in place.
    keychainState().problem.reset();
}

}  // namespace zeduv::KeychainHelper
