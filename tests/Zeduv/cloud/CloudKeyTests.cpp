/*
 * Tests for the key store, the keyring helper and the key validator, each run against the
 * in-memory keyring from FakeProvider.h. That keyring's constructor installs it as the helper's
 * backend and its destructor removes it, so each test creates one before touching the store. The
 * store trims and shape-checks keys, masks them for display and reads back after a write. The
 * helper reports keyring problems and picks the unlock policy by thread. The validator turns one
 * request to the models endpoint into a verdict, and the last test joins store and validator so
 * that a pasted key replaces the stored one only when the verdict allows it.
 */
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/GroqKeyValidator.h"
#include "Zeduv/Engines/KeychainHelper.h"

#include "FakeProvider.h"
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <thread>

using kit::GroqKeyVerdict;
using testsupport::FakeProvider;
using testsupport::MemoryKeyring;
using zeduv::GroqKeyStore;
using zeduv::GroqKeyValidator;

namespace {
// The keyring entry name the store uses by default; tests read and write the in-memory items under
// it.
const std::string service = GroqKeyStore::defaultService;
}

TEST(GroqKeyStore, MaskedForm) {
    MemoryKeyring keyring;
    GroqKeyStore store;
    // Pins the exact service name, so any change to the default shows up here.
    EXPECT_EQ(store.service(), "xqx.rnmew.jtvf");
    EXPECT_FALSE(store.masked());
    // Masking keeps a constant prefix, an ellipsis (U+2026) and the last four characters:
    // "gsk_abcdefghi" shows as "gsk_…fghi".
    keyring.items[service] = "gsk_abcdefghi";  // 13 characters
    EXPECT_EQ(store.masked(), "gsk_\u2026fghi");
    keyring.items[service] = "XYZ_whatever-wxyz";  // the prefix shown is always the constant one
    EXPECT_EQ(store.masked(), "gsk_\u2026wxyz");
    // Three characters are too short to mask, so masked() gives nothing while hasKey() still
    // reports a key.
    keyring.items[service] = "abc";
    EXPECT_FALSE(store.masked());
    EXPECT_TRUE(store.hasKey()) << "any stored text counts as a key";
}

TEST(GroqKeyStore, StoreTrimsChecksTheShapeAndReadsBack) {
    MemoryKeyring keyring;
    GroqKeyStore store;
    // The trailing line break is trimmed before the write, so the keyring holds the key without
    // it.
    EXPECT_TRUE(store.store("gsk_0123456789abc\n"));
    EXPECT_EQ(keyring.items[service], "gsk_0123456789abc");

    // The wrong shape is refused before any write, leaving the earlier key in place.
    EXPECT_FALSE(store.store("sk-0123456789abcdef"));
    EXPECT_EQ(keyring.items[service], "gsk_0123456789abc") << "a text that is not a key writes nothing";

    // With writes silently dropped, store() can only learn of the failure by reading the keyring
    // back after writing.
    keyring.dropWrites = true;
    EXPECT_FALSE(store.store("gsk_new-key-99999999")) << "the read-back shows the failed write";
    keyring.dropWrites = false;

    // Deleting twice is allowed; after that the key reads as absent.
    store.deleteKey();
    store.deleteKey();
    EXPECT_FALSE(store.hasKey());
    EXPECT_EQ(store.key().status(), kit::CloudKey::Status::absent);
}

TEST(KeychainHelper, KeyringProblemsMeanNoKeyAndSayWhy) {
    MemoryKeyring keyring;
    keyring.items[service] = "gsk_0123456789abc";
    std::vector<platform::core::KeychainError::Kind> told;
    // Collects the kind of each problem the helper reports through its callback.
    zeduv::KeychainHelper::setOnProblem([&](const platform::core::KeychainError& e) { told.push_back(e.kind); });

    // Every backend call now fails with the unavailable kind.
    keyring.failure = platform::core::KeychainError{platform::core::KeychainError::Kind::unavailable, "no Secret Service"};
    EXPECT_FALSE(zeduv::KeychainHelper::load(service));
    EXPECT_FALSE(zeduv::KeychainHelper::exists(service));
    ASSERT_TRUE(zeduv::KeychainHelper::lastProblem());
    EXPECT_EQ(zeduv::KeychainHelper::problemTextKey(*zeduv::KeychainHelper::lastProblem()), "cloud.keychain.unavailable");
    // The store attempt hits the same failure; with the load and exists calls before it, that
    // makes several failures of one kind, yet the callback ran once.
    EXPECT_FALSE(GroqKeyStore().store("gsk_0123456789xyz"));
    EXPECT_EQ(told.size(), 1u) << "told once per kind of problem";

    // With the failure cleared the load succeeds, and a successful read clears the recorded
    // problem.
    keyring.failure.reset();
    EXPECT_EQ(zeduv::KeychainHelper::load(service), "gsk_0123456789abc");
    EXPECT_FALSE(zeduv::KeychainHelper::lastProblem());
    // Unregisters the callback, which captures the local vector and would otherwise outlive it.
    zeduv::KeychainHelper::setOnProblem(nullptr);
}

// Reads run at every recording start, transcription and rewrite: none of them may raise the
// unlock prompt, on any thread. Storing a pasted key off the main thread is the user's own
// act and may.
TEST(KeychainHelper, ReadsNeverAskToUnlock) {
    MemoryKeyring keyring;
    // Makes this test thread count as the main thread, so the first load exercises the main-thread
    // policy.
    platform::core::Dispatch::main().adoptCurrentThread();
    zeduv::KeychainHelper::load(service);
    EXPECT_EQ(keyring.lastUnlock, platform::core::Keychain::Unlock::never);
    // Both the helper's load and the store's key() read off the main thread; the keyring's last
    // recorded policy must still be never.
    std::thread background([] {
        zeduv::KeychainHelper::load(service);
        (void)GroqKeyStore().key();
    });
    background.join();
    EXPECT_EQ(keyring.lastUnlock, platform::core::Keychain::Unlock::never);
    // A save on a thread that is not the main one passes the allowed policy to the backend.
    std::thread paste([] { zeduv::KeychainHelper::save("gsk_0123456789abc", service); });
    paste.join();
    EXPECT_EQ(keyring.lastSaveUnlock, platform::core::Keychain::Unlock::allowed);
}

// A key stored the way the README's shell line stores it, with a line break, reads as the key;
// a control character inside a key makes it malformed: never stored, never checked, never sent.
TEST(GroqKeyStore, KeysWithLineBreaksAndControlCharacters) {
    MemoryKeyring keyring;
    GroqKeyStore store;
    // Leading spaces and a trailing CR LF are trimmed, so the key counts as present and masks to
    // "gsk_…9abc".
    keyring.items[service] = "  gsk_0123456789abc\r\n";
    EXPECT_EQ(store.key().status(), kit::CloudKey::Status::present);
    EXPECT_EQ(store.key().text(), "gsk_0123456789abc");
    EXPECT_EQ(store.masked(), "gsk_\u20269abc");

    // Each text has a control character inside it, where trimming cannot reach: LF, CR LF followed
    // by a header line, DEL, a two-byte UTF-8 control character, and NUL. Literals are split after
    // each escape so the next digit is not read into it. The NUL case passes its length, 18 (8 + 1
    // + 9), so the string keeps the bytes after the NUL.
    for (const std::string& inside : {std::string("gsk_0123\n456789abc"), std::string("gsk_0123\r\nX-Evil: 1"),
                                     std::string("gsk_0123\x7f""456789abc"), std::string("gsk_0123\xc2\x85""456789abc"),
                                     std::string("gsk_0123\0""456789abc", 18)}) {
        keyring.items[service] = inside;
        // A malformed stored key yields empty text, so none of it reaches a caller.
        EXPECT_EQ(store.key().status(), kit::CloudKey::Status::malformed) << inside;
        EXPECT_TRUE(store.key().text().empty());
        // Erases the entry so the write check below starts from an empty keyring.
        keyring.items.erase(service);
        EXPECT_FALSE(store.store(inside)) << inside;
        EXPECT_EQ(keyring.items.count(service), 0u) << "nothing written";
        FakeProvider provider;
        platform::core::HttpSession session;
        // The validator returns malformed without making a request, so the fake server records
        // none.
        EXPECT_EQ(GroqKeyValidator(session).validate(inside), GroqKeyVerdict::malformed);
        EXPECT_TRUE(provider.received().empty()) << "never sent";
    }
    // Non-ASCII characters that are not controls, here é and an ellipsis, do not count.
    EXPECT_FALSE(kit::CloudKey::hasControlCharacter("gsk_caf\u00e9-\u2026-key"));
}

TEST(GroqKeyValidator, Verdicts) {
    struct Case {
        std::string key;
        std::optional<int> status;  // none: no request is expected
        GroqKeyVerdict expected;
    };
    // Malformed texts make no request, and each well-formed key makes exactly one. Only 401 and
    // 403 count as a rejection; a server error, a rate limit or a missing endpoint all read as
    // unreachable.
    const std::vector<Case> cases = {
        {"   ", {}, GroqKeyVerdict::malformed},
        {"sk-0123456789abcdef", {}, GroqKeyVerdict::malformed},
        {" gsk_0123456789abc\n", 200, GroqKeyVerdict::valid},
        {"gsk_0123456789abc", 401, GroqKeyVerdict::rejected},
        {"gsk_0123456789abc", 403, GroqKeyVerdict::rejected},
        {"gsk_0123456789abc", 500, GroqKeyVerdict::unreachable},
        {"gsk_0123456789abc", 429, GroqKeyVerdict::unreachable},
        {"gsk_0123456789abc", 404, GroqKeyVerdict::unreachable},
    };
    for (const auto& c : cases) {
        FakeProvider provider;
        // Each answer carries a retry-after of 1, which the validator ignores: even the 429 is not
        // retried.
        if (c.status) provider.add({*c.status, "{}", "1"});
        platform::core::HttpSession session;
        EXPECT_EQ(GroqKeyValidator(session).validate(c.key), c.expected) << c.key << " " << c.status.value_or(0);
        auto requests = provider.received();
        ASSERT_EQ(requests.size(), c.status ? 1u : 0u) << "one request, never retried";
        if (c.status) {
            EXPECT_EQ(requests[0].method, "GET");
            EXPECT_EQ(requests[0].path, "/openai/v1/models");
            EXPECT_EQ(requests[0].authorization, "Bearer gsk_0123456789abc") << "the trimmed key is sent";
        }
    }
    // No network: nothing listens on the address.
    platform::core::Defaults::standard().setString("cloudAPIBaseURL", "http://127.0.0.1:1");
    platform::core::HttpSession session;
    EXPECT_EQ(GroqKeyValidator(session).validate("gsk_0123456789abc"), GroqKeyVerdict::unreachable);
}

TEST(GroqKeyStore, APastedKeyIsCheckedBeforeItReplacesTheStoredOne) {
    MemoryKeyring keyring;
    GroqKeyStore store;
    const std::string working = "gsk_working-key-0000";
    struct Case {
        const char* name;
        bool keyStoredBefore;
        std::string pasted;
        std::optional<int> status;
        GroqKeyVerdict verdict;
        bool replaced;
    };
    // Only a valid verdict replaces a stored key. With no key stored, an unreachable verdict also
    // stores the pasted key, while rejected and malformed verdicts never store.
    const std::vector<Case> cases = {
        {"valid", true, "gsk_new-key-11111111", 200, GroqKeyVerdict::valid, true},
        {"rejected keeps the working key", true, "gsk_bad-key-22222222", 401, GroqKeyVerdict::rejected, false},
        {"malformed keeps the working key", true, "hello", {}, GroqKeyVerdict::malformed, false},
        {"unreachable keeps the working key", true, "gsk_new-key-33333333", 503, GroqKeyVerdict::unreachable, false},
        {"unreachable with no key stores it", false, "gsk_new-key-44444444", 503, GroqKeyVerdict::unreachable, true},
        {"rejected with no key stores nothing", false, "gsk_bad-key-55555555", 403, GroqKeyVerdict::rejected, false},
    };
    for (const auto& c : cases) {
        FakeProvider provider;
        if (c.status) provider.add({*c.status, "{}"});
        platform::core::HttpSession session;
        GroqKeyValidator validator(session);
        // Each case starts from a keyring holding either the working key or nothing.
        keyring.items.clear();
        if (c.keyStoredBefore) keyring.items[service] = working;
        auto outcome = store.checkAndStore(c.pasted, validator);
        EXPECT_EQ(outcome.verdict, c.verdict) << c.name;
        EXPECT_EQ(outcome.stored, c.replaced) << c.name;
        // The key expected afterwards: the pasted one if it replaced, else the working one if one
        // was stored, else none.
        std::optional<std::string> expected;
        if (c.replaced)
            expected = c.pasted;
        else if (c.keyStoredBefore)
            expected = working;
        EXPECT_EQ(store.key(), kit::CloudKey(expected)) << c.name;
    }
}
