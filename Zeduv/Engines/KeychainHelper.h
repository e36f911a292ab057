#pragma once
// The secret text of a keyring item identified by its service name alone.
//
// Keyring failures are not errors for the callers: a failed read is an absent key, a failed
// write shows up in the store's read-back, a failed delete leaves the item. The last
// problem is kept so that the interface can tell the user why no key is stored (no keyring
// service, a locked keyring); there is never a fallback to a plain file.
//
// Reads never ask to unlock a locked keyring, on any thread (a read gives none and
// lastProblem() says the keyring is locked): the key is read at every recording start,
// transcription and rewrite, and a prompt there would hold the dictation, while a dismissed
// one would look like a missing key. The user unlocks the keyring by acting on it: a write
// from a background thread (storing a pasted key) may show the desktop's unlock prompt; on
// the main thread writes never prompt either.
#include "platform/core/Keychain.h"

#include <functional>
#include <optional>
#include <string>

namespace zeduv::KeychainHelper {

std::optional<std::string> load(const std::string& service);
// The same read with its failure typed (a locked keyring is KeychainError::Kind::locked).
platform::core::Expected<std::optional<std::string>, platform::core::KeychainError> read(const std::string& service);
void save(const std::string& value, const std::string& service);
// Deletes the service's items; deleting when there is none is not an error.
void remove(const std::string& service);
// Whether an item exists, locked or not. Never prompts.
bool exists(const std::string& service);

// The problem of the last keyring call that failed; cleared by the next call that works.
std::optional<platform::core::KeychainError> lastProblem();
// The localisation key of the text that explains a problem to the user:
// "cloud.keychain.unavailable", "cloud.keychain.locked" or "cloud.keychain.failed".
std::string problemTextKey(const platform::core::KeychainError& problem);
// Called (on the calling thread) when a call fails for a reason other than the last one.
void setOnProblem(std::function<void(const platform::core::KeychainError&)> onProblem);

// Tests put an in-memory keyring in place of the Secret Service; nullopt restores it.
struct Backend {
    std::function<platform::core::Expected<bool, platform::core::KeychainError>(const std::string&)> contains;
    std::function<platform::core::Expected<std::optional<std::string>, platform::core::KeychainError>(
        const std::string&, platform::core::Keychain::Unlock)>
        load;
    std::function<platform::core::Expected<void, platform::core::KeychainError>(
        const std::string& service, std::string_view secret, platform::core::Keychain::Unlock)>
        save;
    std::function<platform::core::Expected<void, platform::core::KeychainError>(const std::string&)> remove;
};
void setBackend(std::optional<Backend> backend);

}  // namespace zeduv::KeychainHelper
