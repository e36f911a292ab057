/*
 * Keeps the user's custom AI styles in memory, mirrors them in styles.json, and keeps the active
 * style's id in a user-defaults store. The constructor reads the file once through loadRoot, which
 * either decodes it or sets it aside. It then hands the result to migrateAtStartUp, which fills
 * customStyles_ and writes the selected id to defaults. Each public edit first changes
 * customStyles_ or the selected id in memory, then calls finishChange. finishChange rewrites the
 * whole file from that state, runs the callback and posts the notification. saveRoot refuses to
 * write while access_ reports writes as blocked.
 */
#include "Zeduv/Rewriting/AIStylesService.h"

#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Foundation/L.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/Logging.h"
#include "platform/core/Notifications.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace zeduv {

namespace Text = platform::core::Text;
namespace Log = platform::core::Log;
using platform::core::Error;
using platform::core::Json;
using platform::core::unexpected;
using platform::core::Emoji::style;
using platform::core::Emoji::warning;

namespace {

// Built-in styles that later versions retired, and the style that took their place.
constexpr std::string_view retiredIDs[] = {"builtin.slack", "builtin.punctuation", "builtin.bugreport"};

// Linear search over the three retired ids; the std::string is compared with each string_view
// entry, so the match must be exact and case-sensitive.
bool isRetired(const std::string& id) {
    return std::find(std::begin(retiredIDs), std::end(retiredIDs), id) != std::end(retiredIDs);
}

}  // namespace

// The fallback folder is not created here; the constructor's ensureDirectory call tries that, and
// a failure only shows at the first write.
std::filesystem::path AIStylesService::defaultDirectory() {
    auto support = platform::core::Paths::applicationSupport();
    if (platform::core::Paths::ensureDirectory(support)) return support;
    return platform::core::Paths::home() / "Zeduv";
}

// fileURL_ and defaults_ are set in the initializer list because loadRoot reads fileURL_ and
// migrateAtStartUp writes through defaults(). The body runs after every member, access_ and
// setAside_ included, is constructed, so loadRoot can record into them.
AIStylesService::AIStylesService(std::filesystem::path directory, platform::core::Defaults* defaults)
    : fileURL_(directory / fileName), defaults_(defaults) {
    (void)platform::core::Paths::ensureDirectory(directory);  // a later write reports a failure
    migrateAtStartUp(loadRoot());
}

platform::core::Defaults& AIStylesService::defaults() const {
    // A null pointer is resolved on every call rather than cached, so each read and write goes to
    // whatever standard() returns at that moment.
    return defaults_ ? *defaults_ : platform::core::Defaults::standard();
}

std::string AIStylesService::selectedID() const {
    // The stored id is returned unchecked; it may name a deleted or unknown style, and activeStyle
    // is what falls back to the none style in that case.
    return defaults().string(selectedStyleKey).value_or(std::string(AIStylesBuiltIn::noneID));
}

// MARK: - The file

std::string AIStylesService::encodeRoot(const StoreRoot& root) {
    // Custom styles keep their in-memory order in the array; with sorted keys, two equal roots
    // encode to the same text.
    Json styles = Json::array();
    for (const auto& s : root.customStyles) styles.push_back(kit::AIStyleCoding::encode(s));
    Json o = Json::object();
    o["version"] = root.version;
    o["selectedStyleID"] = root.selectedStyleID;
    o["customStyles"] = std::move(styles);
    return platform::core::JsonText::encode(o, {.pretty = true, .sortedKeys = true, .escapeSlashes = true});
}

// Every failure carries code 1 and a message naming the first problem found. Each of the three
// root keys is checked for presence, then for type. Keys other than these three are ignored. One
// bad style fails the whole decode, with its index in the message, for example "customStyles[2]:
// ...".
platform::core::Expected<AIStylesService::StoreRoot, Error> AIStylesService::decodeRoot(const std::string& text) {
    auto json = platform::core::JsonText::parse(text);
    if (!json) return unexpected(Error{1, "the file is not valid JSON"});
    if (!json->is_object()) return unexpected(Error{1, "the file is not a JSON object"});
    StoreRoot root;
    auto version = json->find("version");
    if (version == json->end()) return unexpected(Error{1, "missing key \"version\""});
    // Read and not acted on; a whole number written with a fraction ("1.0") reads too.
    if (version->is_number_float()) {
        const double v = version->get<double>();
        // 1.0 becomes 1, while 1.5 and 2e9 are rejected. A plain integer outside the int range is
        // clamped instead, so 5000000000 reads as INT32_MAX.
        if (v != std::floor(v) || std::abs(v) > 1e9) return unexpected(Error{1, "\"version\" is not an integer"});
        root.version = static_cast<int>(v);
    } else if (version->is_number_integer()) {
        root.version = static_cast<int>(std::clamp<std::int64_t>(version->get<std::int64_t>(), INT32_MIN, INT32_MAX));
    } else {
        return unexpected(Error{1, "\"version\" is not an integer"});
    }
    auto selected = json->find("selectedStyleID");
    if (selected == json->end()) return unexpected(Error{1, "missing key \"selectedStyleID\""});
    if (!selected->is_string()) return unexpected(Error{1, "\"selectedStyleID\" is not a string"});
    root.selectedStyleID = selected->get<std::string>();
    auto styles = json->find("customStyles");
    if (styles == json->end()) return unexpected(Error{1, "missing key \"customStyles\""});
    if (!styles->is_array()) return unexpected(Error{1, "\"customStyles\" is not a list"});
    for (std::size_t i = 0; i < styles->size(); ++i) {
        auto s = kit::AIStyleCoding::decode((*styles)[i]);
        if (!s) return unexpected(Error{1, "customStyles[" + std::to_string(i) + "]: " + s.error().message});
        root.customStyles.push_back(std::move(*s));
    }
    return root;
}

// Four outcomes. A missing file gives nullopt with no side effects. An access denial gives nullopt
// and leaves the file as it is. A decodable file gives its root. Anything else is moved aside and
// gives nullopt. A status error other than not_found falls through to the read.
std::optional<AIStylesService::StoreRoot> AIStylesService::loadRoot() {
    std::error_code ec;
    const auto status = std::filesystem::status(fileURL_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    auto text = platform::core::readWholeFile(fileURL_);  // a folder on the way that keeps us out: EACCES too
    if (!text && platform::core::isAccessDenial(text.error().code)) {
        // Its permissions keep us out: nothing is wrong with it, and it is never written over.
        Log::event(warning, "AIStylesService: styles.json cannot be read (" + text.error().message +
                                "); using the built-in styles and leaving the file as it is");
        // Recorded so that saveRoot refuses to write over this file later.
        access_.note(platform::core::AccessProblem::Kind::unreadable, fileURL_, text.error().message);
        return std::nullopt;
    }
    std::string problem;
    if (text) {
        auto root = decodeRoot(*text);
        if (root) return std::move(*root);
        problem = root.error().message;
    } else {
        problem = "the file could not be read (" + text.error().message + ")";
    }
    Log::event(warning, "AIStylesService: styles.json unreadable — " + problem + ". Falling back to migration path.");
    // Keep what the user had: the migration is about to write a fresh file at this path.
    auto aside = platform::core::moveAside(fileURL_, "unreadable");
    if (aside) {
        setAside_ = *aside;
        Log::event(warning, "AIStylesService: kept the unreadable file as " + aside->filename().string());
    } else {
        Log::event(warning, "AIStylesService: could not move the unreadable styles.json aside — " +
                                aside.error().message + ". It is left in place.");
    }
    return std::nullopt;
}

platform::core::Expected<void, Error> AIStylesService::saveRoot(const StoreRoot& root) {
    // Checked before encoding, so a blocked store returns EACCES without touching the file.
    if (access_.writeBlocked())
        return unexpected(Error{EACCES, "styles.json could not be read, so it is not written over"});
    auto written = platform::core::writeFileAtomically(fileURL_, encodeRoot(root));
    if (written) return written;
    Log::event(warning, "AIStylesService: failed to save styles.json — " + written.error().message);
    // A failed write is recorded in access_ as well as being returned, so callers see the error
    // and access_ keeps the path and the reason.
    access_.noteWriteError(fileURL_, written.error());
    return written;
}

// With a root, the file's selected id overrides whatever defaults held, and a retired id becomes
// "builtin.polish". The file itself is not rewritten here, so its old id stays until the next
// change. Without a root, the older smartFormatEnabled flag picks polish (true) or none (false).
void AIStylesService::migrateAtStartUp(std::optional<StoreRoot> root) {
    if (root) {
        customStyles_ = std::move(root->customStyles);
        std::string id = root->selectedStyleID;
        if (isRetired(id)) {
            Log::event(style, "AIStylesService: migrated " + id + " → " + std::string(AIStylesBuiltIn::polishID));
            id = std::string(AIStylesBuiltIn::polishID);
        }
        defaults().setString(selectedStyleKey, id);
        return;
    }
    const bool smartFormat = defaults().boolValue(smartFormatKey);
    const std::string id(smartFormat ? AIStylesBuiltIn::polishID : AIStylesBuiltIn::noneID);
    defaults().setString(selectedStyleKey, id);
    // An unreadable file that could not be moved aside is not overwritten here; the next
    // change writes the file.
    std::error_code ec;
    // Writes only when nothing is at the path. On a first start, {version 1, the chosen id, no
    // styles} is written. An access-denied file, or an unreadable one that could not be moved,
    // still exists, so it is left alone.
    if (!std::filesystem::exists(fileURL_, ec)) (void)saveRoot(StoreRoot{fileVersion, id, {}});
    Log::event(style, std::string("AIStylesService: migrated smartFormatEnabled=") + (smartFormat ? "true" : "false") +
                          " → " + id);
}

AIStylesService::Result<void> AIStylesService::finishChange() {
    // The id is read back from defaults at this point, so the file's copy always matches any
    // selection change made just before this call.
    auto written = saveRoot(StoreRoot{fileVersion, selectedID(), customStyles_});
    // The callback and the notification run even when the write failed; only afterwards is the
    // failure turned into saveFailed for the caller.
    if (onChange_) onChange_();
    platform::core::NotificationCenter::shared().post(didChangeNotification);
    if (!written) return unexpected(StylesError::saveFailed(written.error().message));
    return {};
}

// MARK: - The active style

std::vector<kit::AIStyle> AIStylesService::allStyles() const {
    // The built-ins are rebuilt on every call and come first, so a lookup by id finds a built-in
    // before any custom style with the same id.
    auto all = AIStylesBuiltIn::makeAll();
    all.insert(all.end(), customStyles_.begin(), customStyles_.end());
    return all;
}

kit::AIStyle AIStylesService::activeStyle() const {
    const std::string id = selectedID();
    // The first match wins; with no match the none style is returned and the stored id is not
    // changed.
    for (auto& s : allStyles())
        if (s.id == id) return s;
    return AIStylesBuiltIn::none();
}

AIStylesService::Result<void> AIStylesService::setActiveStyle(const std::string& id) {
    const auto all = allStyles();
    // An unknown id returns success without writing, calling back or notifying.
    if (std::none_of(all.begin(), all.end(), [&](const AIStyle& s) { return s.id == id; })) return {};
    defaults().setString(selectedStyleKey, id);
    return finishChange();
}

// MARK: - Edits

std::size_t AIStylesService::promptLength(std::string_view prompt) { return Text::graphemeCount(prompt); }

// Only custom styles are compared, so a custom style may share a name with a built-in. ignoringID
// lets updateCustom keep a style's own name. For example, "  Formal " trims to "Formal" and fails
// as duplicateName when another custom style is named "formal".
AIStylesService::Result<std::string> AIStylesService::validateName(std::string_view name,
                                                                   const std::optional<std::string>& ignoringID) const {
    std::string trimmed = Text::trimmed(name);
    if (trimmed.empty()) return unexpected(StylesError::emptyName());
    for (const auto& s : customStyles_) {
        if (ignoringID && s.id == *ignoringID) continue;
        if (Text::equalsIgnoringCase(s.name, trimmed)) return unexpected(StylesError::duplicateName());
    }
    return trimmed;
}

std::optional<std::string> AIStylesService::normalizeEmoji(const std::optional<std::string>& emoji) {
    // An absent emoji and a whitespace-only one both end as nullopt; otherwise only the first
    // grapheme is kept, so "ab" becomes "a".
    const std::string trimmed = Text::trimmed(emoji.value_or(std::string()));
    if (trimmed.empty()) return std::nullopt;
    auto characters = Text::graphemes(trimmed);
    if (characters.empty()) return std::nullopt;
    return characters.front();
}

std::string AIStylesService::uniqueName(std::string_view from) const {
    auto taken = [&](const std::string& candidate) {
        return std::any_of(customStyles_.begin(), customStyles_.end(),
                           [&](const AIStyle& s) { return Text::equalsIgnoringCase(s.name, candidate); });
    };
    std::string candidate(from);
    // The counter is always appended to the original name, not to the previous candidate. If "X"
    // and "X 2" are taken, the result is "X 3". The loop ends because the list of custom styles is
    // finite.
    for (int n = 2; taken(candidate); ++n) candidate = std::string(from) + " " + std::to_string(n);
    return candidate;
}

AIStylesService::Result<kit::AIStyle> AIStylesService::addCustom(std::string_view name) {
    auto valid = validateName(name, std::nullopt);
    if (!valid) return unexpected(valid.error());
    // The fields not set here keep AIStyle's defaults. No prompt check is needed because the new
    // style has none yet.
    AIStyle created;
    created.id = platform::core::Uuid::make();
    created.name = *valid;
    created.allowRewrite = true;
    created.trailing = kit::AIStyleTrailing::useGlobal;
    created.isBuiltIn = false;
    customStyles_.push_back(created);
    auto finished = finishChange();
    // After a failed save the new style stays in customStyles_ even though the caller gets an
    // error instead of it.
    if (!finished) return unexpected(finished.error());
    return created;
}

AIStylesService::Result<void> AIStylesService::updateCustom(const AIStyle& updated) {
    // The built-in check comes before the lookup, so a built-in style reports cannotMutateBuiltIn
    // rather than notFound.
    if (updated.isBuiltIn) return unexpected(StylesError::cannotMutateBuiltIn());
    auto it = std::find_if(customStyles_.begin(), customStyles_.end(),
                           [&](const AIStyle& s) { return s.id == updated.id; });
    if (it == customStyles_.end()) return unexpected(StylesError::notFound());
    auto valid = validateName(updated.name, updated.id);
    if (!valid) return unexpected(valid.error());
    // Length is counted in graphemes: a 5000-character prompt passes and 5001 fails, leaving the
    // stored style unchanged.
    if (auto length = promptLength(updated.prompt); length > maxPromptLength)
        return unexpected(StylesError::promptTooLong(length));
    AIStyle stored = updated;
    stored.name = *valid;
    stored.emoji = normalizeEmoji(updated.emoji);
    *it = std::move(stored);
    return finishChange();
}

AIStylesService::Result<void> AIStylesService::deleteCustom(const std::string& id) {
    auto it = std::find_if(customStyles_.begin(), customStyles_.end(), [&](const AIStyle& s) { return s.id == id; });
    // An unknown id returns success without writing or notifying.
    if (it == customStyles_.end()) return {};
    customStyles_.erase(it);
    // The selection is reset before finishChange, so the saved file and defaults never point at
    // the removed style.
    if (selectedID() == id) defaults().setString(selectedStyleKey, std::string(AIStylesBuiltIn::noneID));
    return finishChange();
}

AIStylesService::Result<kit::AIStyle> AIStylesService::duplicate(const std::string& id) {
    const auto all = allStyles();
    auto source = std::find_if(all.begin(), all.end(), [&](const AIStyle& s) { return s.id == id; });
    if (source == all.end()) return unexpected(StylesError::notFound());
    // The source may be a built-in style. The localized suffix is added before uniqueName picks a
    // free variant. validateName then only trims and guards against an empty result.
    auto name = validateName(uniqueName(source->name + " " + L("styles.copySuffix")), std::nullopt);
    if (!name) return unexpected(name.error());
    // The source prompt is checked against the same limit as updateCustom, so no copy can hold a
    // prompt that an edit would reject.
    if (auto length = promptLength(source->prompt); length > maxPromptLength)
        return unexpected(StylesError::promptTooLong(length));
    AIStyle copy;
    copy.id = platform::core::Uuid::make();
    copy.name = *name;
    copy.emoji = normalizeEmoji(source->emoji);
    copy.prompt = source->prompt;
    copy.allowRewrite = source->allowRewrite;
    copy.trailing = source->trailing;
    copy.isBuiltIn = false;
    customStyles_.push_back(copy);
    auto finished = finishChange();
    if (!finished) return unexpected(finished.error());
    return copy;
}

}  // namespace zeduv
