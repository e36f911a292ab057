#pragma once
// Check for Updates. Debian has no in-application update framework (packages are updated by
// apt), so nothing is downloaded or installed here: when the setting "updateFeedURL" names a
// feed (https, or http to this machine), a check reads its JSON {"version": "1.2.0", "url":
// "https://..."} and answers in an alert whose button opens the download page in the
// browser. Without a feed every check answers that updates are not available in this build.
//
// Main thread; the feed is read on a thread of its own and the answer comes back to the
// main thread.
#include "Zeduv/Foundation/Alert.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Http.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class UpdaterManager : public QObject {
    Q_OBJECT
public:
    // The most of a feed answer that is read (after decompression); more fails the check.
    static constexpr std::uint64_t maxFeedBytes = 64 * 1024;
    static constexpr const char* feedKey = "updateFeedURL";
    static constexpr std::chrono::seconds timeout{30};

    // What a check may answer.
    enum class Outcome { notConfigured, available, upToDate, failed };

    struct Environment {
        std::function<int(const Alert&)> runAlert;  // required
        std::function<void(const std::string&)> openUrl;  // absent: the desktop's browser
        std::string currentVersion;                       // empty: AppVersion::shortVersion()
    };

    // `defaults` null: Defaults::standard() at each use.
    UpdaterManager(platform::core::Defaults* defaults, Environment environment, QObject* parent = nullptr);
    ~UpdaterManager() override;

    // The feed address when the setting holds an allowed one.
    std::optional<std::string> feedURL() const;
    // Starts a user-initiated check; its alert shows when the feed has been read. A check
    // while one runs is ignored.
    void checkForUpdates();
    bool isChecking() const { return checking_; }

    // -1, 0 or 1 as dotted numeric versions compare ("1.10" > "1.9", "1.2" == "1.2.0"); a
    // text that is not such a version sorts before every version.
    static int compareVersions(const std::string& a, const std::string& b);

Q_SIGNALS:
    // After the alert of a check closed.
    void checkFinished(zeduv::UpdaterManager::Outcome outcome);

private:
    struct Feed {
        std::string version;
        std::string url;
    };
    static std::optional<Feed> parseFeed(const std::string& body);
    void finish(std::optional<Feed> feed);
    void present(Outcome outcome, const Feed& feed);

    platform::core::Defaults* defaults_;  // null: the standard store at each use
    platform::core::Defaults& defaults() const;
    Environment environment_;
    std::unique_ptr<platform::core::HttpSession> session_;
    platform::core::CancellationToken cancel_;
    std::thread worker_;
    bool checking_ = false;
};

}  // namespace zeduv
