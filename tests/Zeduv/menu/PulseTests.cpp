// The day's tally and the usage ping, against a loopback server.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Web/PulseService.h"
#include "kit/PulseTally.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/http/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using kit::PulseTally;
using platform::core::Defaults;
using zeduv::PulseService;
using namespace std::chrono;

// Builds a UTC time point from civil fields by adding hours and minutes to sys_days; the hour and
// minute default to midnight.
PulseTally::Date utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min};
}

// 23:59 stays on its own day, a leap day formats normally, and a date before 1970 must not go
// wrong on a negative day count.
TEST(PulseTallyTest, DayKeyIsTheCivilUtcDay) {
    EXPECT_EQ(PulseTally::utcDay(utc(2026, 1, 31, 23, 59)), "2026-01-31");
    EXPECT_EQ(PulseTally::utcDay(utc(2024, 2, 29)), "2024-02-29");
    EXPECT_EQ(PulseTally::utcDay(utc(1969, 12, 31, 12)), "1969-12-31");  // before the epoch
}

// The tally fields are day, dictations, cloud, local and styled. The first flag picks cloud over
// local, and the second marks the dictation as styled.
TEST(PulseTallyTest, CountingRollsToTheNewDay) {
    // A cloud, styled dictation at 23:59 on March 1 counts into March 1: {1,1,0,1}.
    PulseTally t = PulseTally::empty(utc(2026, 3, 1)).counting(true, true, utc(2026, 3, 1, 23, 59));
    EXPECT_EQ(t, (PulseTally{"2026-03-01", 1, 1, 0, 1}));
    // Two minutes later it is March 2, so counting restarts from zero and then adds one local,
    // plain dictation: {1,0,1,0}.
    t = t.counting(false, false, utc(2026, 3, 2, 0, 1));
    EXPECT_EQ(t, (PulseTally{"2026-03-02", 1, 0, 1, 0}));
    EXPECT_EQ(t.counting(false, true, utc(2026, 3, 2, 8)), (PulseTally{"2026-03-02", 2, 0, 2, 1}));
}

TEST(PulseTallyTest, StoredFormReadsBackAndRejectsOthers) {
    PulseTally t{"2026-03-02", 5, 2, 3, 1};
    EXPECT_EQ(PulseTally::decoded(t.encoded()), t);
    // decoded yields an empty result for no text, for non-JSON, for an array, for an object
    // missing styled, and for members of the wrong type.
    for (const char* bad : {"", "not json", "[]", R"({"day":"2026-03-02","dictations":1,"cloud":0,"local":1})",
                            R"({"day":7,"dictations":1,"cloud":0,"local":1,"styled":0})",
                            R"({"day":"x","dictations":"1","cloud":0,"local":1,"styled":0})"})
        EXPECT_FALSE(PulseTally::decoded(bad)) << bad;
}

TEST(PulseTallyTest, BodyHoldsExactlyTheSevenMembers) {
    // body adds the install id, version and locale to the four counts, and the parsed JSON must
    // equal these seven members with nothing extra.
    auto j = platform::core::JsonText::parse(PulseTally{"2026-03-02", 5, 2, 3, 1}.body("id", "1.2.0", "pt-BR"));
    ASSERT_TRUE(j);
    EXPECT_EQ(*j, (platform::core::Json{{"install", "id"}, {"version", "1.2.0"}, {"locale", "pt-BR"},
                                        {"dictations", 5}, {"cloud", 2}, {"local", 3}, {"styled", 1}}));
}

TEST(PulseTallyTest, LanguageTagsAreCanonical) {
    const std::pair<const char*, const char*> cases[] = {
        {"pt_br", "pt-BR"}, {"pt-BR", "pt-BR"}, {"EN", "en"}, {"zh-hans-cn", "zh-Hans-CN"},
        {"de_DE.UTF-8", "de-DE"}, {"es-419", "es-419"}, {"ca_ES@valencia", "ca-ES"}, {"", "en"}};
    // Separators become hyphens, the language is lower case, a script is title case and a region
    // upper case. An encoding or @ suffix is dropped, a numeric region is kept, and empty input
    // gives en.
    for (auto [in, out] : cases) EXPECT_EQ(PulseService::canonicalLanguageTag(in), out) << in;
}

// A service over an in-memory store, its clock settable.
struct PulseFixture : ::testing::Test {
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    // Noon on March 2, 2026. The service reads it through a lambda capturing this, so a test can
    // move the clock after making a service.
    PulseTally::Date clock = utc(2026, 3, 2, 12);
    // Every call builds a new service over the same defaults, so a second service sees what the
    // first one stored.
    std::unique_ptr<PulseService> service(std::string version = "1.4.0") {
        return std::make_unique<PulseService>(defaults.get(), version, [this] { return clock; });
    }
};

// Reading a tally stored for another day returns today's empty tally. The stored bytes stay as
// they were, and they still decode.
TEST_F(PulseFixture, TallyReadsTodayOnlyAndNeverWrites) {
    auto s = service();
    s->setTally({"2026-03-01", 4, 1, 3, 0});  // yesterday
    EXPECT_EQ(s->tally(), PulseTally::empty(clock));
    EXPECT_TRUE(PulseTally::decoded([&] {
        auto d = *defaults->data(PulseService::tallyKey);
        return std::string(d.begin(), d.end());
    }()));  // still yesterday's, untouched
    // Counting replaces yesterday's stored tally with one for today, starting from zero.
    s->countDictation(true, false);
    EXPECT_EQ(s->tally(), (PulseTally{"2026-03-02", 1, 1, 0, 0}));

    // Stored data that does not decode reads as empty, and counting starts over instead of
    // failing.
    defaults->set(PulseService::tallyKey, platform::core::DefaultsData{'{', 'x'});
    EXPECT_EQ(s->tally(), PulseTally::empty(clock));
    s->countDictation(false, true);
    EXPECT_EQ(s->tally(), (PulseTally{"2026-03-02", 1, 0, 1, 1}));
}

// The id is made on first use as 36 characters without capital hex letters, is stored under
// installIDKey, and is reused by a second service.
TEST_F(PulseFixture, InstallIdIsMadeOnceInLowerCase) {
    auto s = service();
    std::string id = s->installID();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(service()->installID(), id);
    EXPECT_EQ(defaults->string(PulseService::installIDKey), id);
}

TEST_F(PulseFixture, LocaleFollowsTheSettingElseTheSystemLanguage) {
    auto s = service();
    defaults->setString("appInterfaceLanguage", "pt_br");
    EXPECT_EQ(s->interfaceLocale(), "pt-BR");
    // The values "system" and empty both fall back to the canonical system language.
    for (const char* system : {"system", ""}) {
        defaults->setString("appInterfaceLanguage", system);
        EXPECT_EQ(s->interfaceLocale(),
                  PulseService::canonicalLanguageTag(zeduv::Localization::shared().systemLanguage()));
    }
}

TEST_F(PulseFixture, OnlyHttpsOrLoopbackHttpIsAnEndpoint) {
    auto s = service();
    EXPECT_EQ(s->endpoint(), std::nullopt);  // nothing configured: no ping
    // Only https, or http to a loopback host, is accepted; a host that merely begins with 127,
    // user info, another scheme and a missing scheme are refused. The query and fragment are
    // dropped, and pulse is joined to the path without doubling its slash.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://pulse.example.org", "https://pulse.example.org/pulse"},
        {"https://pulse.example.org/api/?q=1#f", "https://pulse.example.org/api/pulse"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/pulse"},
        {"http://[::1]:9", "http://[::1]:9/pulse"},
        {"http://localhost", "http://localhost/pulse"},
        {"http://pulse.example.org", std::nullopt},
        {"http://127.example.org", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"https://user:pw@pulse.example.org", std::nullopt},
        {"pulse.example.org", std::nullopt},
    };
    for (const auto& [setting, expected] : cases) {
        defaults->setString(PulseService::endpointKey, setting);
        EXPECT_EQ(s->endpoint(), expected) << setting;
    }
}

// A loopback server that records pings; `hold` keeps a request open until released.
struct PingServer {
    testsupport::FakeServer server;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<httplib::Request> requests;
    bool hold = false;
    int status = 204;

    PingServer() {
        // The handler records the request and notifies, then waits while hold is true, and only
        // then sets the reply status. The wait unlocks the mutex, so release can run from the test
        // thread.
        server.server.Post("/pulse", [this](const httplib::Request& r, httplib::Response& res) {
            std::unique_lock guard(mutex);
            requests.push_back(r);
            changed.notify_all();
            changed.wait(guard, [this] { return !hold; });
            res.status = status;
        });
        server.start();
    }
    // Releasing here lets a held handler return before the server goes away.
    ~PingServer() { release(); }
    void release() {
        std::lock_guard guard(mutex);
        hold = false;
        changed.notify_all();
    }
    // Blocks with no timeout until at least n requests have arrived.
    void waitForRequests(std::size_t n) {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return requests.size() >= n; });
    }
    std::size_t count() {
        std::lock_guard guard(mutex);
        return requests.size();
    }
};

TEST_F(PulseFixture, PingPostsTheRunningTotals) {
    PingServer ping;
    defaults->setString(PulseService::endpointKey, ping.server.base());
    defaults->setString("appInterfaceLanguage", "de");
    auto s = service();
    // Two dictations give dictations 2, cloud 1, local 1 and styled 1. The version is the
    // fixture's default, and the locale is canonicalised from the setting.
    s->countDictation(true, true);
    s->countDictation(false, false);
    s->sendIfDue();
    // The send runs in the background; waitForSend blocks until it ends, so the request is already
    // recorded before it is read.
    s->waitForSend();
    ASSERT_EQ(ping.count(), 1u);
    const httplib::Request& r = ping.requests[0];
    EXPECT_EQ(r.path, "/pulse");
    EXPECT_EQ(r.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(platform::core::JsonText::parse(r.body),
              (platform::core::Json{{"install", s->installID()}, {"version", "1.4.0"}, {"locale", "de"},
                                    {"dictations", 2}, {"cloud", 1}, {"local", 1}, {"styled", 1}}));
    EXPECT_FALSE(s->isSending());
    EXPECT_EQ(s->tally().dictations, 2);  // a ping never resets the tally
}

TEST_F(PulseFixture, NoRequestWhenOffForAVersionWithoutDigitOrWithoutEndpoint) {
    PingServer ping;
    {
        auto s = service();  // no endpoint
        s->sendIfDue();
        s->waitForSend();
        EXPECT_EQ(s->session().requestCount(), 0u);
    }
    defaults->setString(PulseService::endpointKey, ping.server.base());
    // Each of these version strings, including one with a leading letter, makes no request even
    // with an endpoint set.
    for (const char* version : {"—", "", "v1.0"}) {
        auto s = service(version);
        s->sendIfDue();
        s->waitForSend();
        EXPECT_EQ(s->session().requestCount(), 0u) << version;
    }
    // enabledKey is read on each sendIfDue, so the same service sends once it is turned back on.
    defaults->setBool(PulseService::enabledKey, false);
    auto s = service();
    s->sendIfDue();
    s->waitForSend();
    EXPECT_EQ(s->session().requestCount(), 0u);
    EXPECT_EQ(ping.count(), 0u);
    defaults->setBool(PulseService::enabledKey, true);
    s->sendIfDue();
    s->waitForSend();
    EXPECT_EQ(ping.count(), 1u);
}

TEST_F(PulseFixture, OnePingAtATime) {
    PingServer ping;
    // hold keeps the first request open, so the second sendIfDue runs while isSending is true and
    // makes no request.
    ping.hold = true;
    defaults->setString(PulseService::endpointKey, ping.server.base());
    auto s = service();
    s->sendIfDue();
    ping.waitForRequests(1);
    EXPECT_TRUE(s->isSending());
    s->sendIfDue();  // in flight: returns at once
    ping.release();
    s->waitForSend();
    EXPECT_FALSE(s->isSending());
    EXPECT_EQ(s->session().requestCount(), 1u);
    // The clock has not moved, yet another call sends again; nothing here limits pings to one a
    // day.
    s->sendIfDue();  // the next tick sends again
    s->waitForSend();
    EXPECT_EQ(ping.count(), 2u);
}

TEST_F(PulseFixture, AFailedPingChangesNothing) {
    auto s = service();
    s->countDictation(false, false);
    const PulseTally before = s->tally();
    const std::string id = s->installID();
    {
        PingServer ping;
        // The reply status is 500.
        ping.status = 500;
        defaults->setString(PulseService::endpointKey, ping.server.base());
        s->sendIfDue();
        s->waitForSend();
        EXPECT_EQ(ping.count(), 1u);
    }
    // ping was destroyed at the end of the block above, so nothing listens on the port.
    // requestCount still counts this second attempt, and neither failure changes the tally or the
    // install id.
    s->sendIfDue();  // the server is gone: the port is closed
    s->waitForSend();
    EXPECT_FALSE(s->isSending());
    EXPECT_EQ(s->session().requestCount(), 2u);
    EXPECT_EQ(s->tally(), before);
    EXPECT_EQ(s->installID(), id);
}

}  // namespace
