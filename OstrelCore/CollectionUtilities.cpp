/*
 * Free helpers over lists, texts and paths, each working on its own and sharing only the platform
 * text routines for code-point conversion and trimming.
 */
#include "OstrelCore/CollectionUtilities.h"

#include "platform/core/Text.h"

#include <fnmatch.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace ostrelcore {

namespace Text = platform::core::Text;

std::vector<std::string> matching(const std::vector<std::string>& texts, const std::string& glob) {
    std::vector<std::string> out;
    for (const auto& t : texts)
        if (fnmatch(glob.c_str(), t.c_str(), 0) == 0) out.push_back(t);
    return out;
}

std::string trimmingFromEnd(const std::string& text, char32_t character, long upto) {
    if (upto <= 0) return text;
    // The character is turned into its encoded bytes so a whole multi-byte character is compared
    // and cut; e.g. trimming '\n' with upto 2 from "a\n\n\n" gives "a\n".
    const std::string suffix = Text::fromCodePoint(character);
    std::string out = text;
    // The empty check stops a character that encodes to no bytes from looping upto times with
    // nothing removed.
    for (long i = 0; i < upto && !suffix.empty() && out.size() >= suffix.size() &&
                     out.compare(out.size() - suffix.size(), suffix.size(), suffix) == 0;
         ++i)
        out.resize(out.size() - suffix.size());
    return out;
}

namespace {

// Whitespace and line breaks trimmed from both ends.
std::string trimAll(const std::string& s) { return Text::trimmed(s); }

}  // namespace

std::optional<std::string> lastNaturalBoundary(const std::string& text, int minTokenCount,
                                               const std::function<std::vector<int>(const std::string&)>& encode) {
    // Works on code points so an index never splits a multi-byte character; prefix rebuilds the
    // text up to a given count of them.
    const std::vector<char32_t> chars = Text::codePoints(text);
    const auto prefix = [&](std::size_t count) {  // the first `count` characters
        std::string s;
        for (std::size_t i = 0; i < count; ++i) s += Text::fromCodePoint(chars[i]);
        return s;
    };
    // Sentence ends are tried before clause marks, and a hit at index i keeps the mark itself
    // (prefix of i + 1); e.g. "Hello, world" has no sentence end, so its last ',' at index 5 gives
    // "Hello,".
    const std::u32string sets[2] = {U".!?\n", U",;:-\u2013"};
    if (!chars.empty()) {
        for (const auto& set : sets) {
            for (std::size_t i = chars.size(); i-- > 0;) {
                if (set.find(chars[i]) == std::u32string::npos) continue;
                const std::string candidate = trimAll(prefix(i + 1));
                if (static_cast<int>(encode(candidate).size()) >= minTokenCount) return candidate;
                break;  // only the last occurrence of each set is tried
            }
        }
    }
    // Last resort: cut before the final space, dropping the space; a text with no space, or whose
    // candidate encodes to too few tokens, gives nothing.
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (chars[i] != U' ') continue;
        const std::string candidate = trimAll(prefix(i));
        if (static_cast<int>(encode(candidate).size()) >= minTokenCount) return candidate;
        break;
    }
    return std::nullopt;
}

std::string resolveAbsolutePath(const std::string& path) {
    std::string expanded = path;
    // Only "~" alone or "~/..." is expanded; "~user/..." is left as written and treated as
    // relative below.
    if (!expanded.empty() && expanded[0] == '~' && (expanded.size() == 1 || expanded[1] == '/')) {
        const char* home = std::getenv("HOME");
        std::string homeDir = home ? home : "";
        // An unset or empty HOME falls back to the password entry of the real user id; if that
        // also fails the tilde becomes empty and "~/x" turns into "/x".
        if (homeDir.empty())
            if (const passwd* pw = getpwuid(getuid())) homeDir = pw->pw_dir;
        expanded = homeDir + expanded.substr(1);
    }
    if (!expanded.empty() && expanded[0] == '/') return expanded;
    std::error_code ec;
    // On failure current_path gives an empty path and the error is dropped, so the relative path
    // is returned as it stands.
    const auto cwd = std::filesystem::current_path(ec);
    return (cwd / expanded).string();
}

}  // namespace ostrelcore
