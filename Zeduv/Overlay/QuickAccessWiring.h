#pragma once
// The application's side of the quick-access capsule: it builds the capsule panel and the
// three popovers once, gives them their data, decides what each button does, opens the
// capsule when the pointer rests on the orb and closes it when the pointer has left the orb
// and the capsule with no popover open, moves everything along while the orb is dragged, and
// serves the next-language and style-picker hot keys with a short notice at the orb.
// Every delay runs on KitTimers; the pointer and the services are handed in. Main thread.
#include "Zeduv/Overlay/OverlayScreens.h"
#include "Zeduv/Overlay/QuickAccessAddPopover.h"
#include "Zeduv/Overlay/QuickAccessFanAction.h"
#include "Zeduv/Interface/SettingsSection.h"
#include "kit/ScreenGeometry.h"
#include "platform/core/Notifications.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QScreen;

namespace kit {
class TranscriptionLanguageStore;
}

namespace zeduv {

class AIStylesService;
class CloudAvailability;
class KitTimer;
class QuickAccessBlobWindow;
class QuickAccessFanWindow;
class QuickAccessIconWindow;
class QuickAccessLanguagePopover;
class QuickAccessStylePopover;
class Replacements;
class VLOrbPopover;
class Vocabulary;

class QuickAccessWiring : public QObject {
    Q_OBJECT
public:
    using Action = QuickAccessFanAction;

    static constexpr int openDelayMs = 150;
    static constexpr int closeCheckMs = 250;
    static constexpr int noticeMs = 1200;

    struct Services {
        std::shared_ptr<Vocabulary> vocabulary;
        std::shared_ptr<Replacements> replacements;
        std::shared_ptr<AIStylesService> styles;
        std::shared_ptr<CloudAvailability> cloudAvailability;  // none: styles count as available
        kit::TranscriptionLanguageStore* languages = nullptr;  // none: the shared store
        std::function<bool()> isRecording;
        std::function<void(SettingsSection)> showSettings;
        std::function<void()> presentStylesWindow;
        // The pointer in points; none: the cursor.
        std::function<kit::ScreenPoint()> pointer;
    };

    explicit QuickAccessWiring(Services services);
    ~QuickAccessWiring() override;

    // Builds the capsule and the popovers and connects them with the orb and the pill.
    void setupQuickAccess(QuickAccessIconWindow* orb, QuickAccessBlobWindow* pill);

    // ---- Hover timing ----
    void quickAccessHoverChanged();
    void scheduleQuickAccessOpen();
    void scheduleQuickAccessClose();
    void evaluateQuickAccessClose();

    // ---- Actions ----
    void primaryAction(Action action, const kit::ScreenRect& rect);
    void secondaryAction(Action action, const kit::ScreenRect& rect);
    QuickAccessAddPopover::WordOutcome addWord(const std::string& word);
    QuickAccessAddPopover::RuleOutcome addRule(const std::string& heard, const std::string& write);
    void quickAccessPopoverDidDismiss(Action action, QuickAccessIconWindow* orb);
    void orbDragged(kit::ScreenPoint center, const OverlayScreen& screen);

    // ---- Hot keys, notices, the rest of the application ----
    void openStylePicker();
    void cycleTranscriptionLanguage();
    void showOrbNotice(const std::string& title, const std::string& detail);
    // A recording started (true) or ended.
    void recordingStateChanged(bool recording);
    // The interface language changed: a visible capsule is built again in it.
    void interfaceLanguageChanged();

    // ---- State ----
    QuickAccessIconWindow* orb() const;
    QuickAccessFanWindow* fanWindow() const { return fan_.get(); }
    QuickAccessAddPopover* addPopover() const { return addPopover_.get(); }
    QuickAccessStylePopover* stylePopover() const { return stylePopover_.get(); }
    QuickAccessLanguagePopover* languagePopover() const { return languagePopover_.get(); }
    bool iconHovered() const { return iconHovered_; }
    bool fanHovered() const { return fanHovered_; }
    bool openPending() const;
    bool closePending() const;
    bool noticePending() const;
    // The last notice shown at the orb: title and detail.
    const std::pair<std::string, std::string>& lastNotice() const { return lastNotice_; }

private:
    kit::TranscriptionLanguageStore& languages() const;
    bool recording() const;
    bool anyPopoverVisible() const;
    void setIconHovered(bool hovered);
    void setFanHovered(bool hovered);
    void expandOrb(bool expanded);
    void dismissPopover(VLOrbPopover* popover);
    void dismissAllPopovers();
    void showPopover(VLOrbPopover* popover, const kit::ScreenRect& anchor);
    void openSettings(SettingsSection section);
    void capsuleDismissed();
    QScreen* popoverScreen() const;
    kit::ScreenPoint pointer() const;

    Services services_;
    QPointer<QuickAccessIconWindow> orb_;
    QPointer<QuickAccessBlobWindow> pill_;
    std::unique_ptr<QuickAccessFanWindow> fan_;
    std::unique_ptr<QuickAccessAddPopover> addPopover_;
    std::unique_ptr<QuickAccessStylePopover> stylePopover_;
    std::unique_ptr<QuickAccessLanguagePopover> languagePopover_;
    bool iconHovered_ = false;
    bool fanHovered_ = false;
    std::shared_ptr<KitTimer> openWork_;
    std::shared_ptr<KitTimer> closeWork_;
    std::shared_ptr<KitTimer> languagePlateDismiss_;
    std::pair<std::string, std::string> lastNotice_;
    platform::core::NotificationCenter::Observer languageObserver_;
    platform::core::NotificationCenter::Observer stylesObserver_;
};

}  // namespace zeduv
