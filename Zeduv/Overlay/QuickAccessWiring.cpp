/*
 * Connects the orb, the capsule (the fan window), the three popovers and the status pill to the
 * application's services once setupQuickAccess() gets an orb. Hover flags from the orb and the
 * capsule drive two single-shot timers: one opens the capsule after openDelayMs while either is
 * hovered, the other rechecks every closeCheckMs and closes it once nothing is hovered, no popover
 * shows and the pointer has left the hover zone. Capsule clicks arrive in primaryAction() and
 * secondaryAction(), where showing one popover first dismisses the other two, the language is
 * cycled or settings are opened. Popover dismissals, drags, hot keys and change notifications feed
 * back into the same windows and timers.
 */
#include "Zeduv/Overlay/QuickAccessWiring.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLTooltipController.h"
#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessLanguagePopover.h"
#include "Zeduv/Overlay/QuickAccessStylePopover.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "kit/LanguageCycle.h"
#include "kit/QuickAccessFanLayout.h"
#include "kit/TranscriptionLanguageStore.h"
#include "kit/VocabularyBudget.h"
#include "kit/WhisperLanguages.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace zeduv {
namespace {

// Copies the rectangle field for field, with no change of origin or axis.
QRectF toQRectF(const kit::ScreenRect& r) { return {r.x, r.y, r.width, r.height}; }

// Keeps only the id, name and emoji of each style, in the same order.
std::vector<kit::StylePickerStyle> pickerStyles(const std::vector<kit::AIStyle>& styles) {
    std::vector<kit::StylePickerStyle> out;
    for (const auto& s : styles) out.push_back({s.id, s.name, s.emoji});
    return out;
}

}  // namespace

QuickAccessWiring::QuickAccessWiring(Services services) : services_(std::move(services)) {}

QuickAccessWiring::~QuickAccessWiring() {
    // The popovers and the capsule go before the orb they point at.
    languagePopover_.reset();
    stylePopover_.reset();
    addPopover_.reset();
    fan_.reset();
}

kit::TranscriptionLanguageStore& QuickAccessWiring::languages() const {
    // With no language store in the services, the process's shared store is used, the same one the
    // language popover's default constructor reads.
    return services_.languages ? *services_.languages : kit::TranscriptionLanguageStore::shared();
}

// A missing isRecording callback counts as not recording.
bool QuickAccessWiring::recording() const { return services_.isRecording && services_.isRecording(); }

kit::ScreenPoint QuickAccessWiring::pointer() const {
    if (services_.pointer) return services_.pointer();
    // A pointer callback, when set, replaces the live cursor; otherwise Qt's cursor position is
    // converted into points by the current screens.
    return OverlayScreens::current().fromQt(QPointF(QCursor::pos()));
}

QuickAccessIconWindow* QuickAccessWiring::orb() const { return orb_; }

// Pending means the timer exists and has not fired or been cancelled.
bool QuickAccessWiring::openPending() const { return openWork_ && openWork_->isActive(); }
bool QuickAccessWiring::closePending() const { return closeWork_ && closeWork_->isActive(); }
bool QuickAccessWiring::noticePending() const { return languagePlateDismiss_ && languagePlateDismiss_->isActive(); }

// ---- Set-up ----

void QuickAccessWiring::setupQuickAccess(QuickAccessIconWindow* orb, QuickAccessBlobWindow* pill) {
    // A second call, or a null orb, is ignored; fan_ is what marks set-up as done.
    if (fan_ || !orb) return;
    orb_ = orb;
    pill_ = pill;
    fan_ = std::make_unique<QuickAccessFanWindow>(services_.languages);
    addPopover_ = std::make_unique<QuickAccessAddPopover>();
    stylePopover_ = std::make_unique<QuickAccessStylePopover>();
    languagePopover_ = services_.languages ? std::make_unique<QuickAccessLanguagePopover>(*services_.languages)
                                           : std::make_unique<QuickAccessLanguagePopover>();
    // Every callback below holds this guarded pointer, so one that fires after the wiring is gone
    // does nothing.
    QPointer<QuickAccessWiring> self(this);

    orb->onHoverChange = [self](bool hovered) {
        if (self) self->setIconHovered(hovered);
    };
    // Replaces the drag handler set by the overlay; orbDragged() moves the pill as well as the
    // capsule and popovers.
    orb->onDrag = [self](kit::ScreenPoint center, const OverlayScreen& screen) {
        if (self) self->orbDragged(center, screen);
    };

    QuickAccessFanWindow& fan = *fan_;
    fan.onHoverChange = [self](bool hovered) {
        if (self) self->setFanHovered(hovered);
    };
    fan.onAction = [self](Action action, kit::ScreenRect rect) {
        if (self) self->primaryAction(action, rect);
    };
    fan.onSecondaryAction = [self](Action action, kit::ScreenRect rect) {
        if (self) self->secondaryAction(action, rect);
    };
    fan.onDismiss = [self] {
        if (self) self->capsuleDismissed();
    };
    // With no styles service the capsule gets no active style name.
    fan.activeStyleName = [self]() -> std::optional<std::string> {
        if (!self || !self->services_.styles) return std::nullopt;
        return self->services_.styles->activeStyle().name;
    };

    QuickAccessAddPopover& add = *addPopover_;
    add.words = [self] {
        return self && self->services_.vocabulary ? self->services_.vocabulary->words() : std::vector<std::string>{};
    };
    add.rules = [self] {
        return self && self->services_.replacements ? self->services_.replacements->rules()
                                                    : std::vector<kit::ReplacementRule>{};
    };
    add.onAddWord = [self](const std::string& word) {
        return self ? self->addWord(word) : QuickAccessAddPopover::WordOutcome::failed();
    };
    add.onAddRule = [self](const std::string& heard, const std::string& write) {
        return self ? self->addRule(heard, write) : QuickAccessAddPopover::RuleOutcome::failed;
    };
    add.onDismissed = [self] {
        // Each popover reports its dismissal with its own action, so the capsule can unpin the
        // matching button.
        if (self) self->quickAccessPopoverDidDismiss(Action::addWord, self->orb_);
    };

    QuickAccessStylePopover& style = *stylePopover_;
    // Matches the fallback active id below, so with no styles service the "none" row is the one
    // shown as active.
    style.noneID = "builtin.none";
    style.customs = [self] {
        return self && self->services_.styles ? pickerStyles(self->services_.styles->customStyles())
                                              : std::vector<kit::StylePickerStyle>{};
    };
    style.builtIns = [self] {
        return self && self->services_.styles ? pickerStyles(AIStylesBuiltIn::makeAll()) : std::vector<kit::StylePickerStyle>{};
    };
    style.activeStyleID = [self] {
        return self && self->services_.styles ? self->services_.styles->activeStyle().id : std::string("builtin.none");
    };
    style.availability = [self] {
        return self && self->services_.cloudAvailability ? self->services_.cloudAvailability->styleRowState()
                                                         : kit::StyleRowState::enabled;
    };
    style.onSelectStyle = [self](const std::string& id) {
        if (!self) return;
        // The outcome of setting the style is not checked; the capsule's style tooltip is
        // refreshed either way.
        if (self->services_.styles) (void)self->services_.styles->setActiveStyle(id);
        if (self->fan_) self->fan_->refreshStyleTooltip();
    };
    style.onCreateStyle = [self] {
        if (self && self->services_.presentStylesWindow) self->services_.presentStylesWindow();
    };
    style.onUpgradeRequested = [self] {
        // A dimmed style opens the model section of the settings.
        if (self) self->openSettings(SettingsSection::model);
    };
    style.onDismissed = [self] {
        if (self) self->quickAccessPopoverDidDismiss(Action::style, self->orb_);
    };

    QuickAccessLanguagePopover& language = *languagePopover_;
    language.onSelect = [self](const std::string& code) {
        if (self) self->languages().select(code);
    };
    language.onOpenAllLanguages = [self] {
        if (!self) return;
        // Opening all languages closes the capsule and collapses the orb before the settings open.
        if (self->fan_) self->fan_->dismiss();
        self->expandOrb(false);
        self->openSettings(SettingsSection::language);
    };
    language.onDismissed = [self] {
        if (self) self->quickAccessPopoverDidDismiss(Action::language, self->orb_);
    };

    auto& center = platform::core::NotificationCenter::shared();
    languageObserver_ = center.addObserver(kit::TranscriptionLanguageStore::didChangeNotification, [self](const platform::core::Json&) {
        // A hidden popover is skipped because it rebuilds its rows when it is next shown.
        if (self && self->languagePopover_->isVisible()) self->languagePopover_->reload();
    });
    stylesObserver_ = center.addObserver(AIStylesService::didChangeNotification, [self](const platform::core::Json&) {
        if (!self) return;
        if (self->stylePopover_->isVisible()) self->stylePopover_->reload();
        // The style tooltip is refreshed even while the popover is hidden.
        self->fan_->refreshStyleTooltip();
    });

    VLTooltipController::shared().processIsRunning = [self] {
        // Reports true only while the pill exists and is visible.
        return self && self->pill_ && self->pill_->isVisible();
    };
    fan.iconWindow = orb;
    if (pill) pill->iconWindow = orb;
}

// ---- Hover timing ----

void QuickAccessWiring::setIconHovered(bool hovered) {
    // Each hover setter records its flag and then re-evaluates open and close from both flags.
    iconHovered_ = hovered;
    quickAccessHoverChanged();
}

void QuickAccessWiring::setFanHovered(bool hovered) {
    fanHovered_ = hovered;
    quickAccessHoverChanged();
}

void QuickAccessWiring::quickAccessHoverChanged() {
    // With neither hovered, a pending open is cancelled, and a close check is scheduled only while
    // the capsule shows. With either hovered, a pending close is cancelled and an open is
    // scheduled.
    if (!iconHovered_ && !fanHovered_) {
        if (openWork_) openWork_->cancel();
        openWork_.reset();
        if (fan_ && fan_->isVisible()) scheduleQuickAccessClose();
        return;
    }
    if (closeWork_) closeWork_->cancel();
    closeWork_.reset();
    scheduleQuickAccessOpen();
}

void QuickAccessWiring::scheduleQuickAccessOpen() {
    // No second open timer is started, and none while the capsule already shows.
    if (openPending() || !fan_ || fan_->isVisible()) return;
    QPointer<QuickAccessWiring> self(this);
    openWork_ = KitTimers::current().singleShot(std::chrono::milliseconds(openDelayMs), this, [self] {
        if (!self) return;
        self->openWork_.reset();
        // Rechecks when the timer fires: the hover may have ended, or a recording begun, during
        // the delay.
        if (!(self->iconHovered_ || self->fanHovered_) || self->recording()) return;
        if (!self->orb_ || !self->fan_ || self->fan_->isVisible()) return;
        const kit::ScreenPoint c = self->orb_->centerInPoints();
        // The capsule opens on the screen holding the orb's centre, else the main one; with no
        // screen it stays shut.
        const auto screen = OverlayScreens::current().containingOrMain(c);
        if (!screen) return;
        self->fan_->open(c, *screen);
        self->expandOrb(true);
    });
}

void QuickAccessWiring::scheduleQuickAccessClose() {
    // Each call restarts the check, so only the latest one runs.
    if (closeWork_) closeWork_->cancel();
    QPointer<QuickAccessWiring> self(this);
    closeWork_ = KitTimers::current().singleShot(std::chrono::milliseconds(closeCheckMs), this, [self] {
        if (self) self->evaluateQuickAccessClose();
    });
}

void QuickAccessWiring::evaluateQuickAccessClose() {
    closeWork_.reset();
    if (!orb_ || !fan_ || !fan_->isVisible()) return;
    // The capsule stays while a popover shows or either window is hovered.
    if (anyPopoverVisible() || iconHovered_ || fanHovered_) return;
    // A pointer still inside the hover zone around the orb and the capsule schedules another
    // check, so the close is retried every closeCheckMs until the pointer leaves.
    if (kit::QuickAccessFanLayout::isPointInHoverZone(pointer(), orb_->frameInPoints(), fan_->frameInPoints())) {
        scheduleQuickAccessClose();
        return;
    }
    fan_->dismiss();
    expandOrb(false);
}

void QuickAccessWiring::capsuleDismissed() {
    // The capsule closed on its own side, so hover flags and both timers are reset and a stale
    // hover cannot reopen it.
    expandOrb(false);
    iconHovered_ = false;
    fanHovered_ = false;
    if (openWork_) openWork_->cancel();
    openWork_.reset();
    if (closeWork_) closeWork_->cancel();
    closeWork_.reset();
}

// ---- Windows ----

void QuickAccessWiring::expandOrb(bool expanded) {
    if (!orb_) return;
    QuickAccessCircleView* face = orb_->circleView();
    // Sets the face's expanded flag, repaints it, animates its appearance and then animates the
    // orb's alpha towards its new target.
    face->isExpanded = expanded;
    face->update();
    face->applyAppearance(true);
    orb_->updateAlpha(true);
}

bool QuickAccessWiring::anyPopoverVisible() const {
    return (addPopover_ && addPopover_->isVisible()) || (stylePopover_ && stylePopover_->isVisible()) ||
           (languagePopover_ && languagePopover_->isVisible());
}

void QuickAccessWiring::dismissPopover(VLOrbPopover* popover) {
    if (popover) popover->dismiss();  // a hidden or closing popover is left alone
}

void QuickAccessWiring::dismissAllPopovers() {
    dismissPopover(addPopover_.get());
    dismissPopover(stylePopover_.get());
    dismissPopover(languagePopover_.get());
}

QScreen* QuickAccessWiring::popoverScreen() const {
    if (orb_) {
        // A zero-size rectangle at the orb's centre is converted to Qt's coordinates to find the
        // screen under the orb; failing that, the orb's own screen, then the primary screen.
        const QPoint at = OverlayScreens::current().windowPosition({orb_->centerInPoints().x, orb_->centerInPoints().y, 0, 0});
        if (QScreen* s = QGuiApplication::screenAt(at)) return s;
        if (QScreen* s = orb_->screen()) return s;
    }
    return QGuiApplication::primaryScreen();
}

void QuickAccessWiring::showPopover(VLOrbPopover* popover, const kit::ScreenRect& anchor) {
    // With no screen the popover is not shown.
    if (QScreen* screen = popoverScreen()) popover->show(toQRectF(anchor), screen);
}

void QuickAccessWiring::openSettings(SettingsSection section) {
    if (services_.showSettings) services_.showSettings(section);
}

// ---- Actions ----

void QuickAccessWiring::primaryAction(Action action, const kit::ScreenRect& rect) {
    switch (action) {
        case Action::style:
            // No style picker during a recording.
            if (recording()) return;
            // A second click on the same button closes its popover.
            if (stylePopover_->isVisible()) {
                dismissPopover(stylePopover_.get());
                return;
            }
            dismissPopover(addPopover_.get());
            dismissPopover(languagePopover_.get());
            showPopover(stylePopover_.get(), rect);
            return;
        case Action::settings:
        case Action::changeModel:
            expandOrb(false);
            dismissAllPopovers();
            // The settings button opens the general section, the change-model button the model
            // section.
            openSettings(action == Action::settings ? SettingsSection::general : SettingsSection::model);
            return;
        case Action::addWord:
            if (addPopover_->isVisible()) {
                dismissPopover(addPopover_.get());
                return;
            }
            dismissPopover(stylePopover_.get());
            dismissPopover(languagePopover_.get());
            showPopover(addPopover_.get(), rect);
            return;
        case Action::language: {
            dismissPopover(languagePopover_.get());
            auto& store = languages();
            // A primary click on the language button cycles to the next favourite without a
            // popover; when the cycle gives no next language, the capsule closes and the Language
            // settings open.
            const auto next = kit::LanguageCycle(store.favorites(), store.selectedLanguage()).next();
            if (next) {
                store.select(*next);
                return;
            }
            if (fan_) fan_->dismiss();
            expandOrb(false);
            openSettings(SettingsSection::language);
            return;
        }
    }
}

void QuickAccessWiring::secondaryAction(Action action, const kit::ScreenRect& rect) {
    switch (action) {
        // A secondary click on the word button opens the vocabulary settings; style, settings and
        // model have no secondary action.
        case Action::addWord:
            expandOrb(false);
            dismissAllPopovers();
            openSettings(SettingsSection::vocabulary);
            return;
        case Action::language:
            if (languagePopover_->isVisible()) {
                dismissPopover(languagePopover_.get());
                return;
            }
            dismissPopover(addPopover_.get());
            dismissPopover(stylePopover_.get());
            showPopover(languagePopover_.get(), rect);
            return;
        case Action::style:
        case Action::settings:
        case Action::changeModel:
            return;
    }
}

QuickAccessAddPopover::WordOutcome QuickAccessWiring::addWord(const std::string& word) {
    using Outcome = QuickAccessAddPopover::WordOutcome;
    if (!services_.vocabulary) return Outcome::failed();
    const Vocabulary::WriteOutcome written = services_.vocabulary->add(word);
    switch (written.kind) {
        case Vocabulary::WriteOutcome::Kind::saved: {
            // A saved word that the budget split places among the words beyond the budget is kept
            // but reported as saved and not sent.
            const auto split = kit::VocabularyBudget::split(services_.vocabulary->words());
            const bool beyond = std::find(split.beyond.begin(), split.beyond.end(), word) != split.beyond.end();
            return beyond ? Outcome::savedNotSent() : Outcome::added();
        }
        case Vocabulary::WriteOutcome::Kind::rejected:
            // Turned down by the vocabulary's own check: the popover shows why; nothing to retry.
            return Outcome::refused(written.rejection);
        // A failed save falls through to the failed outcome.
        case Vocabulary::WriteOutcome::Kind::saveFailed:
            break;
    }
    return Outcome::failed();
}

QuickAccessAddPopover::RuleOutcome QuickAccessWiring::addRule(const std::string& heard, const std::string& write) {
    if (!services_.replacements) return QuickAccessAddPopover::RuleOutcome::failed;
    const auto written = services_.replacements->replace(heard, write);
    // Any outcome other than saved counts as failed.
    return written.kind == Replacements::WriteOutcome::Kind::saved ? QuickAccessAddPopover::RuleOutcome::added
                                                                   : QuickAccessAddPopover::RuleOutcome::failed;
}

void QuickAccessWiring::quickAccessPopoverDidDismiss(Action action, QuickAccessIconWindow* orb) {
    // Nothing to do when the capsule is not showing.
    if (!fan_ || !fan_->isVisible()) return;
    // With no popover left and nothing hovered, the capsule closes and the orb collapses at once
    // instead of waiting for the close timer.
    if (!anyPopoverVisible() && !iconHovered_ && !fanHovered_) {
        fan_->dismiss();
        if (orb) expandOrb(false);
        return;
    }
    // A capsule that is visible but not open stops here.
    if (!fan_->isOpen()) return;
    // Unpins the button that belonged to the popover just dismissed.
    if (CapsuleIconButton* b = fan_->button(action); b && b->isPinned()) b->setPinned(false);
    // The capsule's monitors are installed again only when no popover remains.
    if (!anyPopoverVisible()) fan_->installMonitors();
}

void QuickAccessWiring::orbDragged(kit::ScreenPoint center, const OverlayScreen& screen) {
    if (fan_) fan_->moveTo(center, screen);
    if (pill_) pill_->follow(center);
    if (!fan_) return;
    // Every visible popover is placed again at its button's new rectangle, so it follows the drag.
    const std::pair<VLOrbPopover*, Action> popovers[] = {
        {addPopover_.get(), Action::addWord}, {stylePopover_.get(), Action::style}, {languagePopover_.get(), Action::language}};
    for (const auto& [popover, action] : popovers) {
        if (!popover->isVisible()) continue;
        if (auto rect = fan_->buttonScreenRect(action)) popover->place(toQRectF(*rect), popoverScreen());
    }
}

// ---- Hot keys and notices ----

void QuickAccessWiring::openStylePicker() {
    std::optional<kit::ScreenRect> anchor;
    // The anchor is read before the recording check; a visible capsule anchors the picker to its
    // style button.
    if (fan_ && fan_->isVisible()) anchor = fan_->buttonScreenRect(Action::style);
    if (recording()) return;
    if (stylePopover_ && stylePopover_->isVisible()) {
        dismissPopover(stylePopover_.get());
        return;
    }
    if (!stylePopover_) return;
    const bool fromCapsule = anchor.has_value();
    // With no capsule the anchor is a square the orb's diameter wide, centred on the orb: for a
    // centre of (500, 300) and a diameter of 40, the square is (480, 280, 40, 40).
    if (!anchor) {
        if (!orb_) return;
        const auto c = orb_->frameInPoints().center();
        const double side = kit::QuickAccessFanLayout::orbDiameter;
        anchor = kit::ScreenRect{c.x - side / 2, c.y - side / 2, side, side};
    }
    if (!popoverScreen()) return;
    // Only a capsule-anchored picker prepares the capsule's style button.
    if (fromCapsule) fan_->prepareForPopover(Action::style);
    dismissPopover(addPopover_.get());
    dismissPopover(languagePopover_.get());
    showPopover(stylePopover_.get(), *anchor);
}

void QuickAccessWiring::cycleTranscriptionLanguage() {
    if (recording()) return;
    auto& store = languages();
    // Uses the same cycle as a click on the language button; with no next language it shows a
    // notice with no detail.
    const auto next = kit::LanguageCycle(store.favorites(), store.selectedLanguage()).next();
    if (!next) {
        showOrbNotice(L("quickAccess.language.plate.noFavorites"), "");
        return;
    }
    store.select(*next);
    // The language notice is shown only while the capsule is not visible.
    if (!fan_ || !fan_->isVisible()) showOrbNotice(kit::WhisperLanguages::titleOf(*next), L("quickAccess.notice.language"));
}

void QuickAccessWiring::showOrbNotice(const std::string& title, const std::string& detail) {
    if (!orb_) return;
    lastNotice_ = {title, detail};
    QPointer<QuickAccessCircleView> owner(orb_->circleView());
    // Cancels the previous notice's timer so it cannot close the new notice early; both are shown
    // on the same face.
    if (languagePlateDismiss_) languagePlateDismiss_->cancel();
    VLTooltipController::shared().scheduleShow(owner, QString::fromStdString(title), QString::fromStdString(detail),
                                               VLTooltipEdge::above, 0);
    // The face is held by a guarded pointer, so if it is destroyed first the timer dismisses
    // nothing.
    languagePlateDismiss_ = KitTimers::current().singleShot(std::chrono::milliseconds(noticeMs), this, [owner] {
        if (owner) VLTooltipController::shared().dismiss(owner);
    });
}

void QuickAccessWiring::recordingStateChanged(bool recording) {
    // Only the start of a recording acts: popovers and the capsule close; its end changes nothing.
    if (!recording) return;
    dismissAllPopovers();
    if (fan_ && fan_->isVisible()) fan_->dismiss();
}

void QuickAccessWiring::interfaceLanguageChanged() {
    if (!fan_ || !fan_->isVisible() || !fan_->lastScreen()) return;
    // A visible capsule is opened again at the centre and on the screen it last used.
    fan_->open(fan_->lastIconCenter(), *fan_->lastScreen());
}

}  // namespace zeduv
