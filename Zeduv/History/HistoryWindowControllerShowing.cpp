// Showing and closing the history strip: its place on the pointer's screen, the slide and
// fade, the key map taken while it is up, and closing on a press outside it.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/History/HistoryStripPanel.h"
#include "Zeduv/Interface/DesktopPointer.h"
#include "platform/core/Logging.h"
#include "platform/desktop/RawButtonMonitor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace zeduv {

namespace {

// The panel rests 40 px lower at the start of showing and the end of closing. Slide and fade both
// last 250 ms.
constexpr int slideDistance = 40;
constexpr int fadeMs = 250;

// Position of the primary screen in QGuiApplication::screens(), the same order systemScreens()
// builds. Yields nullopt if it is not listed.
std::optional<std::size_t> primaryIndex() {
    const auto list = QGuiApplication::screens();
    const auto it = std::find(list.begin(), list.end(), QGuiApplication::primaryScreen());
    if (it == list.end()) return std::nullopt;
    return std::size_t(it - list.begin());
}

}  // namespace

std::vector<kit::HistoryStripRules::Screen> HistoryWindowController::systemScreens() {
    std::vector<kit::HistoryStripRules::Screen> out;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect f = s->geometry(), a = s->availableGeometry();
        // Each screen gives its full geometry, then its available geometry, in screens() order.
        out.push_back({{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                       {double(a.x()), double(a.y()), double(a.width()), double(a.height())}});
    }
    return out;
}

void HistoryWindowController::positionOnScreenWithMouse() {
    if (!panel_) return;
    // Without a pointer hook the point is (0, 0).
    const QPoint p = pointer ? pointer() : QPoint();
    const auto rect = kit::HistoryStripRules::placement(screens ? screens() : systemScreens(), p.x(), p.y(),
                                                        screens ? std::nullopt : primaryIndex());
    // With no placement the panel keeps its previous geometry.
    if (!rect) return;
    panel_->setGeometry(QRect(int(rect->x), int(rect->y), int(rect->width), int(rect->height)));
}

void HistoryWindowController::showWindow() {
    if (!panel_) return;
    // Clearing closing_ stops a close fade still running from hiding the panel just shown, because
    // its finished handler checks this flag.
    closing_ = false;
    previousWindow_ = currentWindow ? currentWindow() : std::nullopt;
    positionOnScreenWithMouse();
    // The target is read after placement. The panel then starts transparent and 40 px lower, and
    // animates back up to it.
    const QRect target = panel_->geometry();
    panel_->setWindowOpacity(0);
    panel_->move(target.topLeft() + QPoint(0, slideDistance));
    panel_->show();
    auto* slide = new QPropertyAnimation(panel_, "pos", panel_);
    slide->setDuration(fadeMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target.topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    panel_->raise();
    panel_->activateWindow();
    panel_->setFocus();
    startMonitoringClicksOutside();
    // keysInstalled_ prevents a second install on repeated shows. stopMonitoring removes the
    // filter.
    if (!keysInstalled_) {
        qApp->installEventFilter(this);
        keysInstalled_ = true;
    }
    if (!filteredEntries_.empty()) selectCard(0);
}

void HistoryWindowController::closeWindow() {
    if (!panel_) return;
    // The click monitor and key filter go first, so no press during the fade-out acts on the
    // strip.
    stopMonitoring();
    audio().fadeOutAndStop(0.25);
    closing_ = true;
    const QPoint from = panel_->pos();
    auto* slide = new QPropertyAnimation(panel_, "pos", panel_);
    slide->setDuration(fadeMs);
    slide->setEasingCurve(QEasingCurve::InCubic);
    // Slides down 40 px from wherever the panel is, which may be mid-slide from a show.
    slide->setEndValue(from + QPoint(0, slideDistance));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::InCubic);
    fade->setEndValue(0.0);
    QPointer<HistoryWindowController> self(this);
    QObject::connect(fade, &QAbstractAnimation::finished, this, [self] {
        // A showWindow during the fade cleared closing_, and then the panel must stay up.
        if (!self || !self->panel_ || !self->closing_) return;
        self->panel_->hide();
        // Opacity is restored after hiding so the hidden panel is not left transparent.
        self->panel_->setWindowOpacity(1);
        self->closing_ = false;
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryWindowController::toggle() {
    if (isVisible())
        closeWindow();
    else
        showWindow();
}

void HistoryWindowController::startMonitoringClicksOutside() {
    // Any previous monitor is dropped first. With watchesOutsideClicks false, no monitor is kept.
    clickMonitor_.reset();
    if (!watchesOutsideClicks) return;
    QPointer<HistoryWindowController> self(this);
    auto monitor = DesktopPointer::watchPresses([self](const QPoint& global) {
        if (self) self->outsideClick(global);
    });
    // When watching fails the strip still works but only closes by key or toggle. The reason is
    // logged.
    if (monitor)
        clickMonitor_ = std::move(*monitor);
    else
        platform::core::Log::event(platform::core::Emoji::warning, "History strip: outside clicks are not watched (" + monitor.error().message + ")");
}

void HistoryWindowController::stopMonitoring() {
    clickMonitor_.reset();
    if (keysInstalled_) {
        qApp->removeEventFilter(this);
        keysInstalled_ = false;
    }
}

void HistoryWindowController::outsideClick(QPoint global) {
    if (!isVisible()) return;
    // Presses inside the panel's frame are ignored.
    if (panel_->frameGeometry().contains(global)) return;
    // Other windows of this application (an alert, a menu) do not close the strip.
    if (QWidget* w = QApplication::topLevelAt(global); w && w != panel_) return;
    QPointer<HistoryWindowController> self(this);
    // The close is queued, so it runs after the press callback has returned rather than inside it.
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) self->closeWindow();
        },
        Qt::QueuedConnection);
}

}  // namespace zeduv
