#pragma once
// The user-defaults store: typed values under named keys in ~/.config/Zeduv/defaults.json,
// written atomically. A registration domain supplies values for absent keys. Reads follow
// Foundation's rules: bool/integer/double of an absent key are false/0/0.0, numbers convert
// between each other, "YES"/"true"/"1" strings read as true. A JSON array of numbers is a
// list of numbers (an empty array reads as a string list). A value of any other shape in the
// file is kept as it was read and written back at the next save, but is not readable here.
#include "platform/core/Expected.h"
#include "platform/core/StoreAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::core {

using DefaultsData = std::vector<std::uint8_t>;
using DefaultsNumbers = std::vector<double>;
using DefaultsValue =
    std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, DefaultsData, DefaultsNumbers>;

class Defaults {
public:
    // The process-wide store (created on first use at Paths::configuration()/defaults.json).
    static Defaults& standard();
    // Tests: a store backed by a file of their own, or by nothing.
    static std::unique_ptr<Defaults> atPath(const std::filesystem::path& file);
    static std::unique_ptr<Defaults> inMemory();
    // Replaces the process-wide store (tests, and the app pointing it elsewhere).
    static void setStandard(std::unique_ptr<Defaults> store);

    // The value stored, else the registered one, else nullopt.
    std::optional<DefaultsValue> object(const std::string& key) const;
    // True only when the user's domain holds the key (registered values do not count).
    bool hasStoredValue(const std::string& key) const;

    bool boolValue(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<DefaultsData> data(const std::string& key) const;
    std::optional<DefaultsNumbers> numberArray(const std::string& key) const;

    void set(const std::string& key, DefaultsValue value);
    void setBool(const std::string& key, bool v) { set(key, v); }
    void setInteger(const std::string& key, std::int64_t v) { set(key, v); }
    void setDouble(const std::string& key, double v) { set(key, v); }
    void setString(const std::string& key, std::string v) { set(key, std::move(v)); }
    void remove(const std::string& key);
    // Sets (a value) and removes (nullopt) several keys with one write of the file.
    void update(const std::map<std::string, std::optional<DefaultsValue>>& changes);
    void registerDefaults(const std::map<std::string, DefaultsValue>& values);

    // The last write's outcome: a failed save is reported, never silent.
    Expected<void, Error> lastWriteResult() const;
    // Called after every change, with the key (on the writer's thread).
    void setOnChange(std::function<void(const std::string&)> onChange);

    // A settings file that could not be used at load (not JSON, unreadable, or not a regular
    // file, a folder say) is moved aside and the store starts empty. The store keeps where it
    // went until the interface takes it to tell the user, once.
    struct SetAside {
        std::filesystem::path file;                  // the store's path
        std::optional<std::filesystem::path> keptAs;  // nullopt: it could not be moved
    };
    std::optional<SetAside> takeSetAside();

    // A settings file (or its folder) that the store may not read or write for its
    // permissions, or on a read-only file system. Such a file is not damaged: it is never set
    // aside, reset or overwritten. Unreadable at load, the store runs on defaults and writes
    // nothing; unwritable, each change holds for this run only. Kept until the interface
    // takes it to tell the user, once per kind.
    using AccessProblem = platform::core::AccessProblem;
    std::optional<AccessProblem> takeAccessProblem();
    // Called (on the thread that met it) when an access problem is first kept.
    void setOnAccessProblem(std::function<void()> callback);

    explicit Defaults(std::optional<std::filesystem::path> file);

private:
    void load();
    // Writes the file; gives a write its permissions refused, to note once the lock is released.
    std::optional<Error> save();
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
    std::map<std::string, DefaultsValue> stored_;
    std::map<std::string, DefaultsValue> registered_;
    // Values of shapes this store does not know, as read (JSON text), until the key is set
    // or removed.
    std::map<std::string, std::string> keptAsRead_;
    Expected<void, Error> lastWrite_;
    std::optional<SetAside> setAside_;
    // The permission problems met; an unreadable file is never written over. Its own lock.
    StoreAccess access_;
    std::function<void(const std::string&)> onChange_;
};

}  // namespace platform::core
