// The Secret Service layer against a real gnome-keyring-daemon on a private session bus, and
// against a bus address where nothing answers; each test runs in a child copy of this binary
// with a bus of its own (KeyringChild.h).
#include "platform/core/Keychain.h"

#include "platform/core/http/KeyringChild.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

using namespace platform::core;

namespace {

// Searches the Secret Service directly, bypassing Keychain, for items whose "service" attribute
// matches. SECRET_SEARCH_ALL returns every match, not just the first, so duplicate items would be
// counted.
int countItems(const std::string& service) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, (gpointer) "service", (gpointer) service.c_str());
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    GList* items = secret_service_search_sync(s, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    int n = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_object_unref(s);
    g_hash_table_unref(attributes);
    return n;
}

}  // namespace

TEST(KeychainLive, SaveLoadReplaceAndDelete) {
    // Outside its child with a bus of its own, the test returns at once and checks nothing.
    if (!keyringchild::inside("live")) return;
    const std::string service = "xqx.rnmew.jtvf";
    // load yields an empty optional for a service with no item. Only a failure to reach the store
    // is an error.
    auto empty = Keychain::load(service);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_FALSE(*empty);
    EXPECT_FALSE(*Keychain::contains(service));

    ASSERT_TRUE(Keychain::save(service, "gsk_first-key-1234", "Zeduv cloud key"));
    EXPECT_EQ(*Keychain::load(service), "gsk_first-key-1234");
    ASSERT_TRUE(Keychain::save(service, "gsk_second-key-5678", "Zeduv cloud key"));
    EXPECT_EQ(*Keychain::load(service), "gsk_second-key-5678");
    // Two saves under one service leave one item, so save replaces rather than adds.
    EXPECT_EQ(countItems(service), 1);
    EXPECT_TRUE(*Keychain::contains(service));
    EXPECT_FALSE(*Keychain::load("another.service"));

    EXPECT_TRUE(Keychain::remove(service));
    // Removing an item that is already gone still succeeds.
    EXPECT_TRUE(Keychain::remove(service));  // twice is harmless
    EXPECT_FALSE(*Keychain::load(service));
    EXPECT_FALSE(*Keychain::contains(service));
}

TEST(KeychainLive, ASecretThatIsNotTextIsNoKey) {
    if (!keyringchild::inside("live")) return;
    const std::string service = "zeduv.binary";
    // The four bytes are saved as given. The store accepts them even though load refuses them as a
    // key.
    ASSERT_TRUE(Keychain::save(service, std::string("\xff\xfe\x00x", 4), "binary"));
    auto loaded = Keychain::load(service);
    ASSERT_FALSE(loaded);
    // The error text must not carry the secret's bytes back. The check looks for its first byte.
    EXPECT_EQ(loaded.error().message.find('\xff'), std::string::npos);
    Keychain::remove(service);
}

TEST(KeychainLive, ALockedKeyringIsReportedWithoutPromptingWhenUnlockIsNotAllowed) {
    if (!keyringchild::inside("live")) return;
    const std::string service = "zeduv.locked";
    ASSERT_TRUE(Keychain::save(service, "gsk_locked-key-0000", "locked"));
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    GList* collections = secret_service_get_collections(s);
    // Every collection is locked through libsecret directly, so the items exist but their secrets
    // cannot be read.
    secret_service_lock_sync(s, collections, nullptr, nullptr, nullptr);
    g_list_free_full(collections, g_object_unref);

    // contains still answers while the keyring is locked.
    EXPECT_TRUE(*Keychain::contains(service));
    auto locked = Keychain::load(service, Keychain::Unlock::never);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().kind, KeychainError::Kind::locked) << locked.error().message;
    // Both replacing an existing item and adding a new one report locked rather than prompting,
    // since Unlock::never forbids unlocking.
    for (const std::string& other : {service, std::string("zeduv.new-item")}) {
        auto saved = Keychain::save(other, "gsk_replacement-1111", "locked", Keychain::Unlock::never);
        ASSERT_FALSE(saved) << other;
        EXPECT_EQ(saved.error().kind, KeychainError::Kind::locked) << other << ": " << saved.error().message;
    }
    g_object_unref(s);
}

TEST(KeychainAbsent, EveryCallFailsAsUnavailable) {
    if (!keyringchild::inside("none")) return;
    // The child's bus address has nothing answering. Each of the four calls must fail as
    // unavailable, not as a missing item.
    auto contains = Keychain::contains("xqx.rnmew.jtvf");
    ASSERT_FALSE(contains);
    EXPECT_EQ(contains.error().kind, KeychainError::Kind::unavailable);
    auto load = Keychain::load("xqx.rnmew.jtvf");
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().kind, KeychainError::Kind::unavailable);
    auto save = Keychain::save("xqx.rnmew.jtvf", "gsk_secret-never-stored", "label");
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().kind, KeychainError::Kind::unavailable);
    // The failure message must not repeat the secret that was given to save.
    EXPECT_EQ(save.error().message.find("gsk_secret"), std::string::npos);
    auto remove = Keychain::remove("xqx.rnmew.jtvf");
    ASSERT_FALSE(remove);
    EXPECT_EQ(remove.error().kind, KeychainError::Kind::unavailable);
}

// Where nothing answers on the bus, the process-memory keyring still works: starts empty,
// keeps what is saved, forgets what is removed, and never asks the bus.
TEST(KeychainProcessMemory, StartsEmptyAndNeverReachesTheBus) {
    if (!keyringchild::inside("none")) return;
    // After the switch, the same calls that failed as unavailable in the test above succeed on
    // this bus.
    Keychain::useProcessMemory();
    EXPECT_TRUE(Keychain::usesProcessMemory());
    auto empty = Keychain::load("xqx.rnmew.jtvf");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_FALSE(*empty);
    EXPECT_FALSE(*Keychain::contains("xqx.rnmew.jtvf"));
    // The saved key is a distinct service name, so the load that follows the save shows items are
    // kept per name.
    ASSERT_TRUE(Keychain::save("xqx.rnmew.jtvf.designqa", "gsk_only-in-memory", "label"));
    EXPECT_EQ(*Keychain::load("xqx.rnmew.jtvf.designqa"), "gsk_only-in-memory");
    EXPECT_FALSE(*Keychain::load("xqx.rnmew.jtvf"));
    EXPECT_TRUE(Keychain::remove("xqx.rnmew.jtvf.designqa"));
    EXPECT_FALSE(*Keychain::contains("xqx.rnmew.jtvf.designqa"));
}
