#pragma once
// The cloud key as one cloud call reads it from the keyring.
//
// A stored text is used with the white space around it removed (a key stored with
// `secret-tool` from a `printf '...\n'` ends in a line break). A text with a control
// character left inside is malformed: it is never put into a request, where it would end
// the Authorization header early. A locked keyring is neither an absent nor a rejected key:
// the call runs without the cloud and the user is told the keyring is locked.
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class CloudKey {
public:
    enum class Status { present, absent, locked, malformed };

    CloudKey() = default;
    CloudKey(std::nullopt_t) {}
    // What a read found: a text (trimmed, checked) or nothing.
    CloudKey(std::optional<std::string> stored);
    static CloudKey locked();

    Status status() const { return status_; }
    // The trimmed key; empty unless present.
    const std::string& text() const { return text_; }
    bool isPresent() const { return status_ == Status::present; }

    friend bool operator==(const CloudKey&, const CloudKey&) = default;

    // Whether a text holds a control character (C0, DEL or C1).
    static bool hasControlCharacter(std::string_view text);

private:
    Status status_ = Status::absent;
    std::string text_;
};

}  // namespace kit
