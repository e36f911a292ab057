#pragma once
// Secrets in the desktop's keyring through the Secret Service (libsecret): one item per
// service name, with the attribute "service" and no account. Works with GNOME Keyring,
// KWallet's Secret Service and KeePassXC alike.
//
// There is no fallback: where no Secret Service answers, nothing is stored (the error says
// so), and a secret never lands in a plain file. Error texts never contain the secret.
//
// Every call talks D-Bus and may block; with Unlock::allowed a locked keyring asks the user
// for its password and the call waits for the answer. Call those from a background thread;
// contains() and Unlock::never never prompt.
#include "platform/core/Expected.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

struct KeychainError {
    enum class Kind {
        unavailable,  // no Secret Service on the session bus (or no session bus)
        locked,       // the keyring is locked and was not (or may not be) unlocked
        failed,       // the service refused or failed the call
    };
    Kind kind = Kind::failed;
    std::string message;
};

namespace Keychain {

enum class Unlock { allowed, never };

// Whether an item for the service exists, locked or not. Never prompts.
Expected<bool, KeychainError> contains(const std::string& service);
// The item's secret; nullopt when there is no item. A secret that is not valid UTF-8 fails.
Expected<std::optional<std::string>, KeychainError> load(const std::string& service, Unlock unlock = Unlock::allowed);
// Replaces the secret of the existing item, or creates one in the default collection.
Expected<void, KeychainError> save(const std::string& service, std::string_view secret, const std::string& label,
                                   Unlock unlock = Unlock::allowed);
// Deletes every item of the service; no item is not an error.
Expected<void, KeychainError> remove(const std::string& service);

// From now on, for the rest of the process, every call works on a keyring in this process's
// memory that starts empty: nothing reaches the Secret Service or the session bus. For the
// developer modes that build the key screens and must never read or change the user's keys.
void useProcessMemory();
bool usesProcessMemory();

}  // namespace Keychain
}  // namespace platform::core
