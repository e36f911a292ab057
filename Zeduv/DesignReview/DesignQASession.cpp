/*
 * Sets up an isolated environment for one render run: in-memory settings and keyring, a permission
 * backend that grants everything, fixed clocks for history cards, and a temporary folder seeded
 * with sample styles. The constructor records the instance in currentSession, and current()
 * returns it, so render code reaches the session without being passed it. The destructor removes
 * the global hooks the constructor installed.
 */
#include "Zeduv/DesignReview/DesignQASession.h"

#include "Zeduv/DesignReview/DesignQASamples.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/Onboarding/PermissionBackend.h"
#include "Zeduv/Onboarding/PermissionChecker.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Defaults.h"
#include "platform/core/Keychain.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>

namespace zeduv {

namespace {

// Set by the constructor; the destructor clears it only if it still points at that session.
DesignQASession* currentSession = nullptr;

// Both permissions granted; nothing is asked and no settings page opens.
class GrantedPermissions : public PermissionBackend {
public:
    int microphoneAuthorization() override { return 3; }
    bool accessibilityTrusted() override { return true; }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override { answer(true); }
    void promptForAccessibility() override {}
    void openAccessibilityPage() override {}
    void openMicrophonePage() override {}
};

// Converts through milliseconds since the epoch, so the result keeps the moment rather than the
// local wall-clock fields.
kit::HistoryDate::TimePoint timePoint(const QDateTime& local) {
    return kit::HistoryDate::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

}  // namespace

std::optional<kit::HistoryDate::TimePoint> DesignQASession::parseNow(const std::string& text) {
    const QString value = QString::fromStdString(text).trimmed();
    if (value.isEmpty()) return std::nullopt;
    QDateTime moment;
    // Surrounding spaces are trimmed first, so blank text yields none. A 'T' selects full
    // date-time parsing; otherwise the text must be a date alone, which becomes noon local time.
    if (value.contains(QLatin1Char('T'))) {
        moment = QDateTime::fromString(value, Qt::ISODate);
        if (!moment.isValid()) return std::nullopt;
    } else {
        const QDate day = QDate::fromString(value, Qt::ISODate);
        if (!day.isValid()) return std::nullopt;
        moment = QDateTime(day, QTime(12, 0), Qt::LocalTime);
    }
    return timePoint(moment);
}

kit::HistoryDate::TimePoint DesignQASession::defaultNow() {
    return timePoint(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime));
}

DesignQASession::DesignQASession()
    : clock_(std::make_unique<DesignQAClock>()), gallery_(DesignQAGallery::fromEnvironment()), now_(defaultNow()) {
    currentSession = this;
    // Nothing of the user's is read or written: settings live in memory for this run, and
    // the keyring is an empty one in memory (the key screens never see the user's key).
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    platform::core::Keychain::useProcessMemory();
    permissions_ = std::make_unique<GrantedPermissions>();
    PermissionChecker::installBackend(permissions_.get());

    if (const char* value = std::getenv(nowVariable); value && *value) {
        if (auto parsed = parseNow(value)) now_ = *parsed;
        else  // standard output holds only the renderer's own lines
            std::fprintf(stderr, "⚠️ %s is not an ISO date (%s); 2025-01-15 12:00 is used\n", nowVariable, value);
    }
    // clock captures the parsed moment by value, but revealClock captures a raw pointer to clock_,
    // so the destructor must clear it before clock_ is destroyed.
    const auto fixedNow = now_;
    HistoryCardView::clock = [fixedNow] { return fixedNow; };
    DesignQAClock* clock = clock_.get();
    HistoryCardView::revealClock = [clock] { return clock->now(); };
    seedStyles();
}

// The body runs before the members are destroyed, so the hooks into clock_ and the backend in
// permissions_ are removed while both still exist.
DesignQASession::~DesignQASession() {
    HistoryCardView::clock = nullptr;
    HistoryCardView::revealClock = nullptr;
    PermissionChecker::installBackend(nullptr);
    if (currentSession == this) currentSession = nullptr;
}

DesignQASession& DesignQASession::current() { return *currentSession; }

std::filesystem::path DesignQASession::placeholderAudio() const {
    return gallery_.folder() / "zeduv-qa-placeholder-audio.m4a";
}

void DesignQASession::seedStyles() {
    // If the temporary folder could not be made, stylesFolder_ stays empty and no file is written.
    if (!temporary_.isValid()) return;
    AIStylesService::StoreRoot root;
    root.selectedStyleID = "builtin.none";
    for (const auto& sample : DesignQASamples::customStyles()) {
        kit::AIStyle style;
        style.id = sample.storeID;
        style.name = sample.name;
        style.emoji = sample.emoji;
        style.prompt = sample.prompt;
        root.customStyles.push_back(style);
    }
    const std::filesystem::path folder = temporary_.path().toStdString();
    // stylesFolder_ is set only when the atomic write succeeds.
    if (platform::core::writeFileAtomically(folder / "styles.json", AIStylesService::encodeRoot(root))) stylesFolder_ = folder;
}

}  // namespace zeduv
