#pragma once
// The AI-style store: the user's custom styles and the active style.
//
// The custom styles live in styles.json ("Zeduv" in the application-support folder), the
// active style's id in the user-defaults key "selectedStyleID" (absent: "builtin.none");
// styles.json keeps a copy of that id, refreshed at every write. The file is read once, at
// construction, which also runs the start-up migrations: retired built-in ids become
// "builtin.polish", and a first start (no file, or a file that could not be read, which is
// first moved aside as "styles.json.unreadable-<date>") picks the active style from the
// older "smartFormatEnabled" setting.
//
// Every change ends with the same three steps: styles.json is written (pretty-printed,
// sorted keys, atomically), onChange runs, "Zeduv.aiStylesDidChange" is posted. A failed
// write keeps the change in memory, still runs the other two steps, and is reported to the
// caller as StylesError::Kind::saveFailed.
//
// Main thread only; no locks.
#include "Zeduv/Rewriting/StylesError.h"
#include "kit/AIStyle.h"
#include "platform/core/Expected.h"
#include "platform/core/StoreAccess.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class AIStylesService {
public:
    using AIStyle = kit::AIStyle;
    template <typename T>
    using Result = platform::core::Expected<T, StylesError>;

    static constexpr const char* didChangeNotification = "Zeduv.aiStylesDidChange";
    static constexpr const char* fileName = "styles.json";
    static constexpr const char* selectedStyleKey = "selectedStyleID";
    static constexpr const char* smartFormatKey = "smartFormatEnabled";
    static constexpr std::size_t maxPromptLength = 5000;  // user-perceived characters
    static constexpr int fileVersion = 1;

    // The contents of styles.json.
    struct StoreRoot {
        int version = fileVersion;
        std::string selectedStyleID;
        std::vector<AIStyle> customStyles;
        friend bool operator==(const StoreRoot&, const StoreRoot&) = default;
    };

    // Reads <directory>/styles.json and runs the start-up migrations. The directory is
    // created when missing (a failure shows up at the first write). defaults: the
    // user-defaults store to use; nullptr means Defaults::standard() at each use.
    explicit AIStylesService(std::filesystem::path directory = defaultDirectory(),
                             platform::core::Defaults* defaults = nullptr);
    AIStylesService(const AIStylesService&) = delete;
    AIStylesService& operator=(const AIStylesService&) = delete;

    // The application-support folder (the home folder when it cannot be named).
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // Where an unreadable styles.json was moved at start-up, if that happened.
    const std::optional<std::filesystem::path>& unreadableFileKeptAt() const { return setAside_; }
    // A styles file its permissions keep us from reading (then never written) or writing.
    platform::core::StoreAccess& access() { return access_; }

    // The custom styles in the user's order.
    const std::vector<AIStyle>& customStyles() const { return customStyles_; }
    // The six built-in styles followed by the custom styles.
    std::vector<AIStyle> allStyles() const;
    // Run after every change, before the notification. One callback: a new one replaces
    // the old (the styles window takes it over).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The style whose id is stored under "selectedStyleID"; the none style when nothing is
    // stored or the id names no style (the stored id is left as it is). Never fails.
    AIStyle activeStyle() const;
    // Makes the style with this id active (setting the active one again still writes and
    // notifies). An id of no style changes nothing; only saveFailed can be reported.
    Result<void> setActiveStyle(const std::string& id);

    // Appends a new custom style: the trimmed name, no emoji, an empty prompt, rewriting
    // allowed, trailing useGlobal. Fails with emptyName or duplicateName. Not made active.
    Result<AIStyle> addCustom(std::string_view name);
    // Replaces the custom style with the same id by this one, with the name trimmed and the
    // emoji normalised. Checks, in order: cannotMutateBuiltIn, notFound, emptyName,
    // duplicateName (other custom styles, ignoring case), promptTooLong.
    Result<void> updateCustom(const AIStyle& style);
    // Removes the custom style with this id (an unknown id changes nothing); when it was
    // active, "builtin.none" becomes active.
    Result<void> deleteCustom(const std::string& id);
    // Appends a custom copy of a built-in or custom style, named "<name> <copy suffix>"
    // (then " 2", " 3"... until no custom style has the name). Fails with notFound or
    // promptTooLong. Not made active.
    Result<AIStyle> duplicate(const std::string& id);

    // The name trimmed of white space and line breaks, when no custom style other than the
    // one with ignoringID has it (ignoring case); built-in names do not count. Fails with
    // emptyName or duplicateName.
    Result<std::string> validateName(std::string_view name, const std::optional<std::string>& ignoringID) const;
    // The emoji trimmed; none when empty; otherwise its first user-perceived character.
    static std::optional<std::string> normalizeEmoji(const std::optional<std::string>& emoji);
    // The name, or the name followed by " 2", " 3"... : the first that no custom style has
    // (ignoring case).
    std::string uniqueName(std::string_view from) const;

    // styles.json's form. decode fails when the text is not JSON, a root key is missing or
    // has the wrong type, or a style object is unreadable.
    static std::string encodeRoot(const StoreRoot& root);
    static platform::core::Expected<StoreRoot, platform::core::Error> decodeRoot(const std::string& text);

private:
    platform::core::Defaults& defaults() const;
    std::string selectedID() const;
    std::optional<StoreRoot> loadRoot();
    platform::core::Expected<void, platform::core::Error> saveRoot(const StoreRoot& root);
    void migrateAtStartUp(std::optional<StoreRoot> root);
    // Writes the file, runs onChange, posts the notification.
    Result<void> finishChange();
    static std::size_t promptLength(std::string_view prompt);

    std::filesystem::path fileURL_;
    platform::core::Defaults* defaults_ = nullptr;
    std::vector<AIStyle> customStyles_;
    std::function<void()> onChange_;
    std::optional<std::filesystem::path> setAside_;
    platform::core::StoreAccess access_;
};

}  // namespace zeduv
