#pragma once
// The application's handle on the keyring item that holds the cloud key. The key lives in
// the keyring only: every use reads it anew, nothing caches it, nothing logs it.
#include "kit/CloudKey.h"
#include "kit/GroqKeyVerdict.h"
#include "platform/core/CancellationToken.h"

#include <optional>
#include <string>

namespace zeduv {

class GroqKeyValidator;

class GroqKeyStore {
public:
    static constexpr const char* defaultService = "xqx.rnmew.jtvf";

    explicit GroqKeyStore(std::string service = defaultService) : service_(std::move(service)) {}

    const std::string& service() const { return service_; }

    // The display form: the key prefix, "…" and the stored key's last four characters; none
    // without a key or with a stored text shorter than four characters (white space around the
    // stored text does not count).
    std::optional<std::string> masked() const;
    // Trims the key; when it looks like a key, saves it and reads it back. True only when
    // the read-back equals what was saved. A text that is not a key writes nothing.
    bool store(const std::string& key) const;

    // The stored key for a cloud call, trimmed (any stored text counts, whatever its shape,
    // unless it holds a control character). Never prompts: a locked keyring gives locked.
    kit::CloudKey key() const;
    // Whether a key is stored; never prompts to unlock the keyring.
    bool hasKey() const;
    void deleteKey() const;

    // A pasted key, checked before it may replace the stored one: a valid key is stored; a
    // rejected or malformed one writes and deletes nothing, so a working key survives a bad
    // paste; when the service cannot be reached the new key is stored only if no key was
    // stored before. Blocking (it sends the check): call it off the main thread.
    struct Replacement {
        kit::GroqKeyVerdict verdict;
        bool stored = false;  // the pasted key is now the stored key
    };
    Replacement checkAndStore(const std::string& pasted, const GroqKeyValidator& validator,
                              const platform::core::CancellationToken& token = platform::core::CancellationToken::none()) const;

private:
    std::string service_;
};

}  // namespace zeduv
