/*
 * Keeps one cloud API key in the keychain under service_. Storing trims and format-checks the key
 * and confirms it by reading it back, masking shows the fixed key prefix and the last four
 * characters, and checkAndStore lets a validator's verdict decide whether a pasted key is stored.
 */
#include "Zeduv/Engines/GroqKeyStore.h"

#include "Zeduv/Engines/GroqKeyValidator.h"
#include "Zeduv/Engines/KeychainHelper.h"
#include "kit/GroqWire.h"
#include "platform/core/Text.h"

namespace zeduv {

std::optional<std::string> GroqKeyStore::masked() const {
    auto stored = KeychainHelper::load(service_);
    if (!stored) return std::nullopt;
    // Counted in graphemes so the last four are whole characters; a trimmed key shorter than four
    // gives no masked form.
    auto characters = platform::core::Text::graphemes(platform::core::Text::trimmed(*stored));
    if (characters.size() < 4) return std::nullopt;
    std::string out(kit::GroqWire::keyPrefix);
    out += "\u2026";
    for (auto it = characters.end() - 4; it != characters.end(); ++it) out += *it;
    return out;
}

bool GroqKeyStore::store(const std::string& key) const {
    const std::string trimmed = platform::core::Text::trimmed(key);
    if (!kit::GroqWire::looksLikeKey(trimmed)) return false;
    KeychainHelper::save(trimmed, service_);
    auto readBack = KeychainHelper::load(service_);
    // True only when the keychain returns exactly the trimmed key, so a save that silently failed
    // reports false.
    return readBack && *readBack == trimmed;
}

kit::CloudKey GroqKeyStore::key() const {
    auto stored = KeychainHelper::read(service_);
    if (!stored) {
        // A locked keychain is told apart from a missing key so callers can try again later
        // instead of treating the key as absent.
        if (stored.error().kind == platform::core::KeychainError::Kind::locked) return kit::CloudKey::locked();
        return std::nullopt;
    }
    return kit::CloudKey(std::move(*stored));
}

bool GroqKeyStore::hasKey() const { return KeychainHelper::exists(service_); }

void GroqKeyStore::deleteKey() const { KeychainHelper::remove(service_); }

GroqKeyStore::Replacement GroqKeyStore::checkAndStore(const std::string& pasted, const GroqKeyValidator& validator,
                                                      const platform::core::CancellationToken& token) const {
    const auto verdict = validator.validate(pasted, token);
    switch (verdict) {
    case kit::GroqKeyVerdict::valid: return {verdict, store(pasted)};
    // When the service could not be reached, a pasted key is stored only if none is stored yet, so
    // an existing key is never replaced by an unverified one.
    case kit::GroqKeyVerdict::unreachable: return {verdict, !hasKey() && store(pasted)};
    case kit::GroqKeyVerdict::rejected:
    case kit::GroqKeyVerdict::malformed: return {verdict, false};
    }
    return {verdict, false};
}

}  // namespace zeduv
