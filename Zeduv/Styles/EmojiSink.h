#pragma once
// The rule for text that reaches the emoji tile (typed into the focused tile or chosen in
// the emoji picker): only the first user-perceived character counts, and it is dropped when
// none of its code points lies beyond ASCII. Widget-free.
#include <optional>
#include <string>
#include <string_view>

namespace zeduv::EmojiSink {

// The emoji to keep from the arrived text, or none (empty text, or plain ASCII first).
std::optional<std::string> accept(std::string_view arrived);

}  // namespace zeduv::EmojiSink
