#pragma once
// Splits text into the words that the byte-pair model encodes one by one: a regular
// expression with Unicode classes (ICU), each match and each gap between matches a word.
#include "platform/core/Expected.h"
#include "platform/tokenizer/TokenizerError.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::tokenizer {

class PreTokenizer {
public:
    // The split pattern of GPT-2 style byte-level tokenizers.
    static constexpr std::string_view gpt2Pattern =
        R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

    // `\s` and `\S` are read as the Unicode White_Space property, as the reference
    // tokenizers' regex engines do (ICU's own `\s` leaves out U+000B and U+0085).
    static platform::core::Expected<PreTokenizer, TokenizerError> fromPattern(std::string_view pattern);
    // No splitting: the whole text is one word.
    static PreTokenizer whole();

    // The words of `text`, as byte ranges of it, in order; together they cover the text.
    std::vector<std::string_view> split(std::string_view text) const;

    // When set, a space is put before a text that does not begin with one.
    bool addPrefixSpace = false;

private:
    struct Pattern;
    std::shared_ptr<const Pattern> pattern_;
};

}  // namespace platform::tokenizer
