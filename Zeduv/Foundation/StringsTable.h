#pragma once
// A localisation table in the ".strings" form, one entry a line:
//   /* comment */  "menu.quit" = "Quit Zeduv";
// Values are UTF-8 with the escapes \" \\ \n \t.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zeduv {

class StringsTable {
public:
    // nullopt when the text is not a well-formed table.
    static std::optional<StringsTable> parse(std::string_view text);
    // nullopt when the file is missing or malformed.
    static std::optional<StringsTable> load(const std::filesystem::path& file);

    const std::string* find(const std::string& key) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace zeduv
