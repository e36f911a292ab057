#pragma once
// An AI style: a named prompt for rewriting a dictated transcript with a chat model, with
// the flags that say how far the model may depart from the spoken words and how the
// rewritten text ends. A plain value; identified by id, equal when every field is equal.
#include "kit/AIStyleTrailing.h"
#include "kit/CaretFormatting.h"
#include "platform/core/Expected.h"
#include "platform/core/Json.h"

#include <optional>
#include <string>

namespace kit {

struct AIStyle {
    // Built-in styles: "builtin.<word>"; custom styles: an upper-case hyphenated UUID.
    std::string id;
    // Built-in styles: the localised name; custom styles: the user's text, trimmed.
    std::string name;
    // One user-perceived character, or none.
    std::optional<std::string> emoji;
    // The start of the chat model's system message.
    std::string prompt;
    // false: a rewrite must keep enough of the spoken words.
    bool allowRewrite = true;
    AIStyleTrailing trailing = AIStyleTrailing::useGlobal;
    bool isBuiltIn = false;

    friend bool operator==(const AIStyle&, const AIStyle&) = default;

    // What the caret formatting of a rewrite needs of the style.
    RewriteStyle rewriteStyle() const { return RewriteStyle{id, toStyleTrailing(trailing)}; }
};

namespace AIStyleCoding {

// A style object of styles.json: "id", "name", "emoji" (left out when absent), "prompt",
// "allowRewrite", "trailing", "isBuiltIn".
platform::core::Json encode(const AIStyle& style);
// Every key but "emoji" is required with its type; "emoji" may also be null. The error's
// message says what is wrong.
platform::core::Expected<AIStyle, platform::core::Error> decode(const platform::core::Json& object);

}  // namespace AIStyleCoding
}  // namespace kit
