// Check for Updates: the four answers, against a loopback feed.
#include "Zeduv/Foundation/Alert.h"
#include "Zeduv/Web/UpdaterManager.h"
#include "platform/core/Defaults.h"
#include "platform/core/http/FakeServer.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <set>

namespace {

using platform::core::Defaults;
using zeduv::Alert;
using zeduv::UpdaterManager;

TEST(UpdaterVersionTest, DottedNumbersCompareNumerically) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"v2.0.1", "2.0", 1}, {"0.9.9", "1.0", -1},
        {"1.2.0-beta", "1.2", 0}, {"—", "1.0", -1}, {"1.0", "—", 1}, {"1.x", "1.0", -1}};
    for (auto [a, b, expected] : cases) EXPECT_EQ(UpdaterManager::compareVersions(a, b), expected) << a << " " << b;
}

struct UpdaterFixture : ::testing::Test {
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    std::vector<Alert> alerts;
    std::vector<std::string> opened;
    int answer = 0;
    testsupport::FakeServer server;
    std::string feed;
    int status = 200;

    void SetUp() override {
        testsupport::offscreenApp();
        server.server.Get("/feed.json", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(feed, "application/json");
        });
        server.start();
    }

    std::unique_ptr<UpdaterManager> updater() {
        UpdaterManager::Environment env;
        env.runAlert = [this](const Alert& a) { alerts.push_back(a); return answer; };
        env.openUrl = [this](const std::string& u) { opened.push_back(u); };
        env.currentVersion = "1.2.0";
        return std::make_unique<UpdaterManager>(defaults.get(), env);
    }

    // Runs one check to its end; the outcome reported.
    UpdaterManager::Outcome check(UpdaterManager& u) {
        std::optional<UpdaterManager::Outcome> outcome;
        QEventLoop loop;
        QObject::connect(&u, &UpdaterManager::checkFinished, &loop, [&](UpdaterManager::Outcome o) {
            outcome = o;
            loop.quit();
        });
        QTimer::singleShot(0, &u, [&] { u.checkForUpdates(); });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a timing check
        loop.exec();
        EXPECT_TRUE(outcome);
        return outcome.value_or(UpdaterManager::Outcome::failed);
    }
};

TEST_F(UpdaterFixture, FourDistinctAnswers) {
    auto u = updater();
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::notConfigured);
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::notConfigured);  // every time

    defaults->setString(UpdaterManager::feedKey, server.url("/feed.json"));
    answer = 1;  // Later
    feed = R"({"version":"1.3.0","url":"https://zeduv.example.org/download"})";
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::available);
    EXPECT_TRUE(opened.empty());
    answer = 0;
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::available);
    EXPECT_EQ(opened, std::vector<std::string>{"https://zeduv.example.org/download"});

    feed = R"({"version":"1.2","url":"https://zeduv.example.org/download"})";
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::upToDate);

    for (const char* bad : {"not json", R"({"version":"1.3"})", R"({"version":"soon","url":"https://a.b/"})",
                            R"({"version":"1.3","url":"file:///bin/sh"})"}) {
        feed = bad;
        EXPECT_EQ(check(*u), UpdaterManager::Outcome::failed) << bad;
    }
    feed = R"({"version":"1.3.0","url":"https://zeduv.example.org/download"})";
    status = 500;
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::failed);
    EXPECT_EQ(opened.size(), 1u);  // only the accepted page ever opened

    ASSERT_EQ(alerts.size(), 10u);
    std::set<std::string> titles;
    for (std::size_t i : {0u, 2u, 4u, 5u}) titles.insert(alerts[i].title);
    EXPECT_EQ(titles.size(), 4u);
    EXPECT_EQ(alerts[0], alerts[1]);
    EXPECT_EQ(alerts[2].buttons.size(), 2u);
}

// Even the answer known at once comes on the next turn: the status menu that asked has gone by
// then instead of waiting on screen behind the alert.
TEST_F(UpdaterFixture, TheAlertNeverOpensInsideTheCall) {
    auto u = updater();
    u->checkForUpdates();
    EXPECT_TRUE(alerts.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 1u);
}

// The page of an update opens in the browser: https, or http to this machine, never with user
// information in the address.
TEST_F(UpdaterFixture, TheDownloadPageFollowsTheAddressPolicy) {
    auto u = updater();
    defaults->setString(UpdaterManager::feedKey, server.url("/feed.json"));
    const std::pair<std::string, UpdaterManager::Outcome> pages[] = {
        {"http://updates.example.org/download", UpdaterManager::Outcome::failed},
        {"https://user@updates.example.org/", UpdaterManager::Outcome::failed},
        {"https://user:secret@updates.example.org/", UpdaterManager::Outcome::failed},
        {"http://127.0.0.1/", UpdaterManager::Outcome::available},
    };
    for (const auto& [page, outcome] : pages) {
        feed = R"({"version":"1.3.0","url":")" + page + R"("})";
        EXPECT_EQ(check(*u), outcome) << page;
    }
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1/"});
}

// A feed is a few lines: an answer over the updater's own cap fails the check, although the
// session would take far more.
TEST_F(UpdaterFixture, AFeedOverItsCapFails) {
    auto u = updater();
    defaults->setString(UpdaterManager::feedKey, server.url("/feed.json"));
    const std::string page = R"({"version":"1.3.0","url":"https://zeduv.example.org/download"})";
    feed = page + std::string(UpdaterManager::maxFeedBytes - page.size(), ' ');
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::available) << "a feed of the cap is read";
    feed += ' ';
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::failed);
}

TEST_F(UpdaterFixture, PlainHttpFeedOnlyOnThisMachine) {
    auto u = updater();
    defaults->setString(UpdaterManager::feedKey, "http://updates.example.org/feed.json");
    EXPECT_EQ(u->feedURL(), std::nullopt);
    EXPECT_EQ(check(*u), UpdaterManager::Outcome::notConfigured);
    defaults->setString(UpdaterManager::feedKey, "https://updates.example.org/feed.json");
    EXPECT_EQ(u->feedURL(), "https://updates.example.org/feed.json");
}

}  // namespace
