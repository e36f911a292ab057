/*
 * Keeps key-value settings in memory and mirrors the user's values to a JSON file. load reads the
 * file once at construction, turning each member into a typed DefaultsValue or keeping its text
 * when the shape is unknown. set, remove and update change the maps under mutex_ and call save,
 * which writes both kinds back with writeFileAtomically. Reads look in stored_ then registered_
 * and convert through asNumber. Access problems go to access_, which is noted only after mutex_ is
 * released.
 */
#include "platform/core/Defaults.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Json.h"
#include "platform/core/Logging.h"
#include "platform/core/Paths.h"
#include "platform/core/StoreAccess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::core {
namespace {

const char* base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const DefaultsData& d) {
    std::string out;
    std::size_t i = 0;
    // Each full group of three bytes gives four 6-bit indices; a tail of one byte gives two
    // characters and "==", of two bytes three characters and "=".
    for (; i + 2 < d.size(); i += 3) {
        unsigned v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += base64Alphabet[(v >> s) & 63];
    }
    if (std::size_t rest = d.size() - i) {
        unsigned v = d[i] << 16;
        if (rest == 2) v |= d[i + 1] << 8;
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<DefaultsData> fromBase64(const std::string& s) {
    DefaultsData out;
    unsigned v = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=') break;
        const char* p = std::strchr(base64Alphabet, c);
        // strchr finds the terminating NUL when c is '\0', so that case is rejected explicitly.
        if (!p || !c) return std::nullopt;
        v = (v << 6) | static_cast<unsigned>(p - base64Alphabet);
        bits += 6;
        // Six bits are appended per character and a byte is emitted once 8 are held: four
        // characters give 24 bits, three bytes; two before '=' give 12 bits, one byte, and the 4
        // left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((v >> bits) & 0xFF));
        }
    }
    return out;
}

Json toJson(const DefaultsValue& v) {
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            // Data becomes {"data": "<base64>"}, which fromJson recognises; every other
            // alternative maps directly to a JSON value.
            if constexpr (std::is_same_v<T, DefaultsData>) return Json{{"data", toBase64(x)}};
            else return Json(x);
        },
        v);
}

std::optional<DefaultsValue> fromJson(const Json& j) {
    if (j.is_boolean()) return DefaultsValue(j.get<bool>());
    if (j.is_number_integer()) return DefaultsValue(j.get<std::int64_t>());
    if (j.is_number_float()) return DefaultsValue(j.get<double>());
    if (j.is_string()) return DefaultsValue(j.get<std::string>());
    // Checked before the string-list branch: a non-empty all-number array is a number list, an
    // empty array falls through to an empty string list, and a mixed array gives nullopt, so load
    // keeps it as read.
    if (j.is_array() && !j.empty() &&
        std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); })) {
        DefaultsNumbers numbers;
        for (const auto& e : j) numbers.push_back(e.get<double>());
        return DefaultsValue(std::move(numbers));
    }
    if (j.is_array()) {
        std::vector<std::string> list;
        for (const auto& e : j) {
            if (!e.is_string()) return std::nullopt;
            list.push_back(e.get<std::string>());
        }
        return DefaultsValue(std::move(list));
    }
    // Any object other than exactly {"data": <string>} with valid base64 characters is not a known
    // shape.
    if (j.is_object() && j.size() == 1 && j.contains("data") && j["data"].is_string()) {
        if (auto d = fromBase64(j["data"].get<std::string>())) return DefaultsValue(std::move(*d));
    }
    return std::nullopt;
}

std::optional<double> asNumber(const DefaultsValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        if (*s == "YES" || *s == "true") return 1.0;
        if (*s == "NO" || *s == "false") return 0.0;
        // The whole string must parse: "1.5" gives 1.5, while "1.5x" and "" give nullopt, as do
        // lists and data.
        char* end = nullptr;
        double d = std::strtod(s->c_str(), &end);
        if (end && end != s->c_str() && *end == '\0') return d;
    }
    return std::nullopt;
}

std::unique_ptr<Defaults>& standardStore() {
    static std::unique_ptr<Defaults> store;
    return store;
}
std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

Defaults::Defaults(std::optional<std::filesystem::path> file) : file_(std::move(file)) { load(); }

// Created lazily under the mutex; setStandard destroys the store it replaces, so a reference
// returned here holds only until then.
Defaults& Defaults::standard() {
    std::lock_guard lock(standardMutex());
    auto& s = standardStore();
    if (!s) s = atPath(Paths::configuration() / "defaults.json");
    return *s;
}

std::unique_ptr<Defaults> Defaults::atPath(const std::filesystem::path& file) { return std::make_unique<Defaults>(file); }
std::unique_ptr<Defaults> Defaults::inMemory() { return std::make_unique<Defaults>(std::nullopt); }

void Defaults::setStandard(std::unique_ptr<Defaults> store) {
    std::lock_guard lock(standardMutex());
    standardStore() = std::move(store);
}

void Defaults::load() {
    // Called only from the constructor, before the store is shared, so it takes no lock.
    if (!file_) return;
    removeStaleTemporaries(*file_);  // left by a process killed while it saved
    std::error_code ec;
    const auto status = std::filesystem::status(*file_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return;  // no file yet: an empty store
    std::optional<std::string> text;
    if (std::filesystem::is_regular_file(status)) {
        auto read = readWholeFile(*file_);
        // A permission refusal returns here, before the set-aside step, so the file is not moved
        // aside.
        if (!read && isAccessDenial(read.error().code)) {
            // Its permissions keep us out: the file stays as it is and is never written over.
            access_.note(AccessProblem::Kind::unreadable, *file_, read.error().message);
            Log::event(Emoji::warning, "Settings file " + file_->string() + " cannot be read (" + read.error().message +
                                           "); starting with default settings and leaving the file as it is");
            return;
        }
        if (read) text = std::move(*read);
    }
    std::optional<Json> json;
    if (text) json = JsonText::parse(*text);
    // A non-regular path, a failed read, text that is not JSON and JSON that is not an object all
    // reach this branch.
    if (!json || !json->is_object()) {
        // Keep what is there for the user rather than overwriting it at the next save.
        auto moved = moveAside(*file_, "corrupt");
        setAside_ = SetAside{*file_, moved ? std::optional(*moved) : std::nullopt};
        const char* what = !std::filesystem::is_regular_file(status) ? "is not a file"
                           : !text                                  ? "cannot be read"
                                                                    : "is unreadable";
        Log::event(Emoji::warning, "Settings file " + file_->string() + " " + what + "; kept as " +
                                       (moved ? moved->string() : std::string("(could not move it)")) +
                                       " and starting with default settings");
        return;
    }
    for (auto it = json->begin(); it != json->end(); ++it) {
        // Members whose shape fromJson rejects keep their JSON text in keptAsRead_ so save writes
        // them back unchanged.
        if (auto v = fromJson(it.value())) stored_[it.key()] = std::move(*v);
        else keptAsRead_[it.key()] = it.value().dump();
    }
}

std::optional<Error> Defaults::save() {
    // Runs with mutex_ held by its callers; an in-memory store has nothing to write.
    if (!file_) return std::nullopt;
    if (access_.writeBlocked()) {
        lastWrite_ = unexpected(Error{EACCES, "the settings file " + file_->string() +
                                                  " could not be read, so it is not written over"});
        // A blocked write is recorded in lastWrite_ but returns nullopt, so callers note nothing
        // new to access_.
        return std::nullopt;
    }
    Json j = Json::object();
    for (const auto& [k, text] : keptAsRead_)
        if (auto kept = JsonText::parse(text)) j[k] = *kept;
    // Known values are written after kept ones; load, set, remove and update keep each key in at
    // most one of the two maps.
    for (const auto& [k, v] : stored_) j[k] = toJson(v);
    // Pretty-printed with a two-space indent and a trailing newline; each change rewrites the
    // whole file.
    lastWrite_ = writeFileAtomically(*file_, j.dump(2) + "\n");
    if (lastWrite_) return std::nullopt;
    Log::event(Emoji::failure, "Could not save settings: " + lastWrite_.error().message);
    return lastWrite_.error();
}

std::optional<DefaultsValue> Defaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A stored value hides the registered one for the same key.
    if (auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

bool Defaults::hasStoredValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return stored_.count(key) > 0;
}

bool Defaults::boolValue(const std::string& key) const {
    auto v = object(key);
    if (!v) return false;
    // Any nonzero number is true: "YES" and "2" read as true, "abc" and a list as false.
    auto n = asNumber(*v);
    return n && *n != 0;
}

std::int64_t Defaults::integer(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    auto n = asNumber(*v);
    if (!n || !std::isfinite(*n)) return 0;
    // The clamp keeps the cast inside the int64 range, about 9.22e18: 1e20 reads as about 9.2e18,
    // and NaN and infinities read as 0.
    constexpr double lim = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(*n, -lim, lim));
}

double Defaults::doubleValue(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    return asNumber(*v).value_or(0.0);
}

std::optional<std::string> Defaults::string(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    // bool values are not turned into text and give nullopt.
    if (auto s = std::get_if<std::string>(&*v)) return *s;
    if (auto i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&*v)) return JsonText::formatDouble(*d);
    return std::nullopt;
}

std::optional<std::vector<std::string>> Defaults::stringArray(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto a = std::get_if<std::vector<std::string>>(&*v)) return *a;
    return std::nullopt;
}

std::optional<DefaultsNumbers> Defaults::numberArray(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto a = std::get_if<DefaultsNumbers>(&*v)) return *a;
    return std::nullopt;
}

std::optional<DefaultsData> Defaults::data(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto d = std::get_if<DefaultsData>(&*v)) return *d;
    return std::nullopt;
}

void Defaults::set(const std::string& key, DefaultsValue value) {
    std::function<void(const std::string&)> cb;
    std::optional<Error> refused;
    {
        std::lock_guard lock(mutex_);
        keptAsRead_.erase(key);
        stored_[key] = std::move(value);
        // Every change writes the file at once; onChange_ is copied under the lock and called
        // after it is released, so a callback may read or change the store.
        refused = save();
        cb = onChange_;
    }
    if (refused) access_.noteWriteError(*file_, *refused);
    if (cb) cb(key);
}

void Defaults::remove(const std::string& key) {
    std::function<void(const std::string&)> cb;
    std::optional<Error> refused;
    {
        std::lock_guard lock(mutex_);
        const bool kept = keptAsRead_.erase(key) > 0;
        // A key absent from both maps changes nothing: no write and no callback.
        if (stored_.erase(key) == 0 && !kept) return;
        refused = save();
        cb = onChange_;
    }
    if (refused) access_.noteWriteError(*file_, *refused);
    if (cb) cb(key);
}

void Defaults::update(const std::map<std::string, std::optional<DefaultsValue>>& changes) {
    std::function<void(const std::string&)> cb;
    std::optional<Error> refused;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : changes) {
            keptAsRead_.erase(key);
            if (value) stored_[key] = *value;
            else stored_.erase(key);
        }
        refused = save();
        cb = onChange_;
    }
    if (refused) access_.noteWriteError(*file_, *refused);
    // The callback runs once per key given, including removals of keys that were never there.
    if (cb)
        for (const auto& [key, value] : changes) cb(key);
}

void Defaults::registerDefaults(const std::map<std::string, DefaultsValue>& values) {
    std::lock_guard lock(mutex_);
    // A later registration of the same key replaces the earlier one; registered values are never
    // saved.
    for (const auto& [k, v] : values) registered_[k] = v;
}

Expected<void, Error> Defaults::lastWriteResult() const {
    std::lock_guard lock(mutex_);
    return lastWrite_;
}

std::optional<Defaults::SetAside> Defaults::takeSetAside() {
    std::lock_guard lock(mutex_);
    // exchange clears it, so the set-aside is reported once.
    return std::exchange(setAside_, std::nullopt);
}

std::optional<Defaults::AccessProblem> Defaults::takeAccessProblem() { return access_.take(); }

void Defaults::setOnAccessProblem(std::function<void()> callback) { access_.setOnProblem(std::move(callback)); }

void Defaults::setOnChange(std::function<void(const std::string&)> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

}  // namespace platform::core
