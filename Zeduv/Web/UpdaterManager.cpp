/*
 * Runs a user-started update check against a JSON feed named in the defaults store.
 * `checkForUpdates` sets `checking_` and fetches the feed on `worker_` with a size cap, parsing it
 * there. It then queues `finish` back to the object's thread, guarded by a QPointer in case the
 * manager is gone. `finish` clears `checking_` and picks an outcome by comparing versions.
 * `present` shows the matching alert through the environment and then emits `checkFinished`.
 * Without a feed address the "not available" alert is queued the same way.
 */
#include "Zeduv/Web/UpdaterManager.h"

#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Foundation/L.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/UrlPolicy.h"

#include <QDesktopServices>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <cctype>
#include <cstdio>
#include <vector>

namespace zeduv {

namespace {

// The numbers of "1.2.10" (a leading "v" and a suffix after "-" or "+" ignored); nullopt
// when it is not a dotted numeric version.
std::optional<std::vector<long>> versionNumbers(std::string text) {
    // Example: "v1.2.10-beta" loses the "v" here and "-beta" on the next line, leaving "1.2.10",
    // which gives {1, 2, 10}.
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.erase(0, 1);
    text = text.substr(0, text.find_first_of("-+ "));
    std::vector<long> numbers;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('.', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty part ("1..2", "1.", "") or one over nine digits fails. Nine digits stay below
        // 2^31, so std::stol cannot overflow even with a 32-bit long.
        if (part.empty() || part.size() > 9) return std::nullopt;
        for (unsigned char c : part)
            if (!std::isdigit(c)) return std::nullopt;
        numbers.push_back(std::stol(part));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return numbers;
}

}  // namespace

UpdaterManager::UpdaterManager(platform::core::Defaults* defaults, Environment environment, QObject* parent)
    : QObject(parent), defaults_(defaults), environment_(std::move(environment)) {
    // An empty `currentVersion` is filled in once here, so later comparisons and alert texts
    // always have a version.
    if (environment_.currentVersion.empty()) environment_.currentVersion = AppVersion::shortVersion();
    platform::core::HttpSession::Options options;
    options.stallTimeout = timeout;
    options.totalTimeout = timeout;
    session_ = std::make_unique<platform::core::HttpSession>(options);
    // Checked only at construction; a feed set later is still used by `feedURL` at each check.
    if (!feedURL())
        std::fprintf(stderr, "⚠️ Updater skipped: no update feed is configured (updates come with the system's packages)\n");
}

UpdaterManager::~UpdaterManager() {
    cancel_.cancel();
    if (worker_.joinable()) worker_.join();
}

// Unlike the ping endpoint, the address is used as stored; only its fully encoded form is
// returned.
std::optional<std::string> UpdaterManager::feedURL() const {
    auto setting = defaults().string(feedKey);
    if (!setting || setting->empty()) return std::nullopt;
    QUrl url(QString::fromStdString(*setting), QUrl::StrictMode);
    std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (!url.isValid() || !platform::core::UrlPolicy().allows(address)) return std::nullopt;
    return address;
}

int UpdaterManager::compareVersions(const std::string& a, const std::string& b) {
    auto x = versionNumbers(a), y = versionNumbers(b);
    // A valid version beats an invalid one, and two invalid ones compare equal:
    // compareVersions("1.0", "dev") is 1.
    if (!x || !y) return x ? 1 : (y ? -1 : 0);
    const std::size_t n = std::max(x->size(), y->size());
    // Both lists are padded with zeros to the same length before the lexicographic vector
    // comparison. So "1.2" against "1.2.0" compares {1,2,0} with {1,2,0} and gives 0, and "1.10"
    // against "1.9" gives 1.
    x->resize(n, 0);
    y->resize(n, 0);
    return *x < *y ? -1 : (*x == *y ? 0 : 1);
}

std::optional<UpdaterManager::Feed> UpdaterManager::parseFeed(const std::string& body) {
    auto j = platform::core::JsonText::parse(body);
    if (!j || !j->is_object()) return std::nullopt;
    auto version = j->find("version");
    auto url = j->find("url");
    // Both fields must be present and strings; other keys are ignored.
    if (version == j->end() || !version->is_string() || url == j->end() || !url->is_string()) return std::nullopt;
    Feed feed{version->get<std::string>(), url->get<std::string>()};
    // A feed whose version is not dotted numeric is refused whole, so it never reaches
    // compareVersions.
    if (!versionNumbers(feed.version)) return std::nullopt;
    // The page opens in the browser: held to the policy of every address the application
    // uses (https, or http to this machine; no user information), never a file or a command.
    QUrl page(QString::fromStdString(feed.url), QUrl::StrictMode);
    if (!page.isValid() || !platform::core::UrlPolicy().allows(page.toString(QUrl::FullyEncoded).toStdString()))
        return std::nullopt;
    return feed;
}

void UpdaterManager::checkForUpdates() {
    // `checking_` is read and written only on this object's thread, so a second request during a
    // check simply returns.
    if (checking_) return;
    auto url = feedURL();
    // Queued calls run after this call returns. The QPointer makes them do nothing if the manager
    // was destroyed meanwhile.
    QPointer<UpdaterManager> self(this);
    if (!url) {
        // On the next turn, as every other answer: the status menu that asked goes first
        // instead of waiting on screen behind the alert.
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->present(Outcome::notConfigured, {}); }, Qt::QueuedConnection);
        return;
    }
    checking_ = true;
    // `checking_` was false, so any previous worker has already posted its result; the join only
    // reaps it.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, self, url = *url] {
        platform::core::HttpRequest request;
        request.url = url;
        request.maxBodyBytes = maxFeedBytes;  // a feed is a few lines of JSON
        auto response = session_->send(request, cancel_);
        std::optional<Feed> feed;
        // No response, a non-2xx status or a feed that fails to parse all leave `feed` empty,
        // which `finish` reports as failed.
        if (response && response->status >= 200 && response->status < 300) feed = parseFeed(response->body);
        // Only the destructor cancels the token, so nothing is posted back to an object being torn
        // down.
        if (cancel_.isCancelled()) return;
        QMetaObject::invokeMethod(
            this, [self, feed] { if (self) self->finish(feed); }, Qt::QueuedConnection);
    });
}

void UpdaterManager::finish(std::optional<Feed> feed) {
    // Cleared before any alert, so every outcome, a failed one included, allows the next check.
    checking_ = false;
    if (!feed) return present(Outcome::failed, {});
    // "available" only when the feed's version is strictly newer; an equal or older one reports up
    // to date.
    present(compareVersions(feed->version, environment_.currentVersion) > 0 ? Outcome::available : Outcome::upToDate,
            *feed);
}

void UpdaterManager::present(Outcome outcome, const Feed& feed) {
    const std::string& current = environment_.currentVersion;
    switch (outcome) {
    case Outcome::notConfigured:
        environment_.runAlert({L("alert.updatesNotAvailable.title"), L("alert.updatesNotAvailable.message"),
                               {L("alert.ok")}});
        break;
    case Outcome::available:
        // The page opens only when the first button ("open") is the one chosen; any other answer
        // just closes the alert.
        if (environment_.runAlert({formatText(L("alert.updateAvailable.title"), {feed.version}),
                                   formatText(L("alert.updateAvailable.message"), {current}),
                                   {L("alert.updateAvailable.open"), L("alert.later")}}) == 0) {
            // An `openUrl` supplied in the environment replaces the desktop's browser.
            if (environment_.openUrl)
                environment_.openUrl(feed.url);
            else
                QDesktopServices::openUrl(QUrl(QString::fromStdString(feed.url)));
        }
        break;
    case Outcome::upToDate:
        environment_.runAlert({L("alert.upToDate.title"), formatText(L("alert.upToDate.message"), {current}),
                               {L("alert.ok")}});
        break;
    case Outcome::failed:
        environment_.runAlert({L("alert.updateCheckFailed.title"), L("alert.updateCheckFailed.message"),
                               {L("alert.ok")}});
        break;
    }
    // Emitted for every outcome, after `runAlert` has returned.
    Q_EMIT checkFinished(outcome);
}

platform::core::Defaults& UpdaterManager::defaults() const {
    return defaults_ ? *defaults_ : platform::core::Defaults::standard();
}

}  // namespace zeduv
