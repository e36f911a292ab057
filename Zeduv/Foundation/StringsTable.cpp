#include "Zeduv/Foundation/StringsTable.h"

#include "platform/core/AtomicFile.h"

namespace zeduv {
namespace {

// A forward-only cursor over a view it does not own, so the text must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}

    // Skips white space and comments; false at a malformed comment.
    bool skip() {
        for (;;) {
            while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
            if (t_.substr(i_, 2) == "//") {
                while (i_ < t_.size() && t_[i_] != '\n') ++i_;
            } else if (t_.substr(i_, 2) == "/*") {
                auto end = t_.find("*/", i_ + 2);
                // An unclosed block comment fails the whole parse.
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else {
                return true;
            }
        }
    }
    bool atEnd() const { return i_ >= t_.size(); }
    bool expect(char c) {
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Returns the unescaped contents, and an unknown escape keeps its character, so \q gives q. It
    // fails without an opening quote, or when the text ends inside the string or right after a
    // backslash.
    std::optional<std::string> quoted() {
        if (!expect('"')) return std::nullopt;
        std::string out;
        while (i_ < t_.size()) {
            char c = t_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= t_.size()) return std::nullopt;
            char e = t_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += e; break;  // \" \\ and any other quoted character
            }
        }
        return std::nullopt;
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    StringsTable table;
    Reader r(text);
    for (;;) {
        if (!r.skip()) return std::nullopt;
        // Skipping first lets trailing comments and blank text through, so empty input gives an
        // empty table.
        if (r.atEnd()) return table;
        auto key = r.quoted();
        if (!key || !r.skip() || !r.expect('=') || !r.skip()) return std::nullopt;
        auto value = r.quoted();
        if (!value || !r.skip() || !r.expect(';')) return std::nullopt;
        // A repeated key overwrites the earlier one, so the last entry wins.
        table.entries_[*key] = std::move(*value);
    }
}

std::optional<StringsTable> StringsTable::load(const std::filesystem::path& file) {
    auto text = platform::core::readFile(file);
    if (!text) return std::nullopt;
    return parse(*text);
}

// The pointer refers into entries_ and stays valid only while this table lives unchanged.
const std::string* StringsTable::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace zeduv
