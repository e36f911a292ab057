/*
 * Stores, reads and deletes secrets keyed by a service name. After useProcessMemory the work goes
 * to a mutex-guarded map in process memory; otherwise it goes to the desktop's Secret Service.
 * Each Secret Service call opens a connection through connect, looks items up by the single
 * "service" attribute through search, and acts on the first match. Any GLib error is mapped to a
 * KeychainError kind through classify. The deleter structs and ItemList tie every GLib object a
 * call receives to a scope, so early returns free them.
 */
#include "platform/core/Keychain.h"

#include <libsecret/secret.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace platform::core::Keychain {

namespace {

// Items are matched by their "service" attribute alone, so an item written by another
// Secret Service client (secret-tool store service <name>) is the same item.
const SecretSchema& schema() {
    // The entry with a null name ends the attribute list; the trailing zero and nulls fill the
    // struct's reserved fields.
    static const SecretSchema s = {
        "org.zeduv.Password",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return s;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

// Owns both the list a search returns and every item in it. A null list means nothing matched, and
// first() then gives null.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    SecretItem* first() const { return items ? SECRET_ITEM(items->data) : nullptr; }
};

// A locked keyring and the D-Bus errors that mean no service answered get their own kinds; any
// other error, and a null one, is failed. The message joins the action and the GLib text, as in
// "keyring search failed: <text>", and uses "unknown error" when there is no text.
KeychainError classify(const GError* error, std::string_view action) {
    KeychainError e;
    std::string detail = error && error->message ? error->message : "unknown error";
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        e.kind = KeychainError::Kind::locked;
    } else if (error && error->domain == G_DBUS_ERROR &&
               (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
                error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_DISCONNECTED ||
                error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
                error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED || error->code == G_DBUS_ERROR_UNKNOWN_METHOD ||
                error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT)) {
        e.kind = KeychainError::Kind::unavailable;
    } else {
        e.kind = KeychainError::Kind::failed;
    }
    e.message = std::string(action) + ": " + detail;
    return e;
}

Expected<ServicePtr, KeychainError> connect() {
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (!service) {
        KeychainError e = classify(error.get(), "no Secret Service");
        // When no service object comes back at all, even an unrecognised error leaves no usable
        // Secret Service, so it is reported as unavailable.
        if (e.kind == KeychainError::Kind::failed) e.kind = KeychainError::Kind::unavailable;
        return unexpected(std::move(e));
    }
    return ServicePtr(service);
}

std::unique_ptr<GHashTable, HashUnref> attributesFor(const std::string& service) {
    // The table keeps and frees its own copies of key and value through g_free, so it never points
    // into the caller's string.
    GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(t, g_strdup("service"), g_strdup(service.c_str()));
    return std::unique_ptr<GHashTable, HashUnref>(t);
}

Expected<void, KeychainError> search(SecretService* service, const std::string& name, int flags, ItemList& out) {
    auto attributes = attributesFor(name);
    GError* raw = nullptr;
    // The list is stored in out before the error check, so out's owner frees it on every path. No
    // match gives an empty list with no error, which callers treat as no item.
    out.items = secret_service_search_sync(service, &schema(), attributes.get(), SecretSearchFlags(flags), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return unexpected(classify(error.get(), "keyring search failed"));
    return {};
}

// The process-memory keyring of useProcessMemory().
std::atomic<bool> inMemory{false};
// Guards the map from memoryItems, which is created on first use and lives until exit. inMemory is
// never cleared once set, so for the rest of the process the flag alone picks which keyring each
// call uses.
std::mutex memoryMutex;
std::map<std::string, std::string>& memoryItems() {
    static std::map<std::string, std::string> items;
    return items;
}

}  // namespace

void useProcessMemory() { inMemory = true; }
bool usesProcessMemory() { return inMemory; }

Expected<bool, KeychainError> contains(const std::string& service) {
    if (inMemory) {
        std::lock_guard lock(memoryMutex);
        return memoryItems().count(service) > 0;
    }
    auto connection = connect();
    if (!connection) return unexpected(connection.error());
    ItemList items;
    // This search neither unlocks nor loads secrets, so a locked item is still found and no prompt
    // appears.
    if (auto r = search(connection->get(), service, SECRET_SEARCH_NONE, items); !r) return unexpected(r.error());
    return items.first() != nullptr;
}

Expected<std::optional<std::string>, KeychainError> load(const std::string& service, Unlock unlock) {
    if (inMemory) {
        std::lock_guard lock(memoryMutex);
        auto it = memoryItems().find(service);
        return it == memoryItems().end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    }
    auto connection = connect();
    if (!connection) return unexpected(connection.error());
    // Loading secrets during the search lets secret_item_get_secret below return the value already
    // fetched. The unlock flag asks for a prompt only when the caller allows one.
    int flags = SECRET_SEARCH_LOAD_SECRETS;
    if (unlock == Unlock::allowed) flags |= SECRET_SEARCH_UNLOCK;
    ItemList items;
    if (auto r = search(connection->get(), service, flags, items); !r) return unexpected(r.error());
    SecretItem* item = items.first();
    if (!item) return std::optional<std::string>();
    if (secret_item_get_locked(item))
        return unexpected(KeychainError{KeychainError::Kind::locked, "the keyring is locked"});
    std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
    // No secret came with the item: it lies in a locked collection (the proxy's lock flag can lag).
    if (!value) return unexpected(KeychainError{KeychainError::Kind::locked, "the keyring is locked"});
    gsize length = 0;
    // The bytes are taken with their length rather than read up to a terminator, and they are
    // checked as UTF-8 before they become a string.
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes || !g_utf8_validate(bytes, gssize(length), nullptr))
        return unexpected(KeychainError{KeychainError::Kind::failed, "the secret is not UTF-8 text"});
    return std::optional<std::string>(std::string(bytes, length));
}

Expected<void, KeychainError> save(const std::string& service, std::string_view secret, const std::string& label,
                                   Unlock unlock) {
    if (inMemory) {
        std::lock_guard lock(memoryMutex);
        memoryItems()[service] = std::string(secret);
        return {};
    }
    auto connection = connect();
    if (!connection) return unexpected(connection.error());
    std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(secret.data(), gssize(secret.size()), "text/plain"));

    ItemList items;
    const int flags = unlock == Unlock::allowed ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE;
    if (auto r = search(connection->get(), service, flags, items); !r) return unexpected(r.error());
    GError* raw = nullptr;
    // Only the first match is replaced, and a match that is still locked after the search is
    // reported as locked.
    if (SecretItem* item = items.first()) {
        if (secret_item_get_locked(item))
            return unexpected(KeychainError{KeychainError::Kind::locked, "the keyring is locked"});
        const bool ok = secret_item_set_secret_sync(item, value.get(), nullptr, &raw);
        ErrorPtr error(raw);
        if (!ok) return unexpected(classify(error.get(), "cannot replace the secret"));
        return {};
    }
    // When the default collection cannot be looked up, this check is skipped and the store below
    // goes ahead.
    if (unlock == Unlock::never) {
        // Creating an item in a locked collection would ask for the keyring's password.
        GError* collectionError = nullptr;
        SecretCollection* collection = secret_collection_for_alias_sync(
            connection->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &collectionError);
        ErrorPtr owned(collectionError);
        if (collection) {
            const bool locked = secret_collection_get_locked(collection);
            g_object_unref(collection);
            if (locked) return unexpected(KeychainError{KeychainError::Kind::locked, "the keyring is locked"});
        }
    }
    auto attributes = attributesFor(service);
    // raw is still null here because the replace branch returned. The new item goes to the default
    // collection with the given label and the one service attribute.
    const bool ok = secret_password_storev_binary_sync(&schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                       label.c_str(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!ok) return unexpected(classify(error.get(), "cannot store the secret"));
    return {};
}

Expected<void, KeychainError> remove(const std::string& service) {
    if (inMemory) {
        std::lock_guard lock(memoryMutex);
        memoryItems().erase(service);
        return {};
    }
    auto connection = connect();
    if (!connection) return unexpected(connection.error());
    auto attributes = attributesFor(service);
    GError* raw = nullptr;
    // The return value only tells whether anything was deleted, so finding no item is not an
    // error; only a set GError fails the call.
    secret_password_clearv_sync(&schema(), attributes.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return unexpected(classify(error.get(), "cannot delete the secret"));
    return {};
}

}  // namespace platform::core::Keychain
