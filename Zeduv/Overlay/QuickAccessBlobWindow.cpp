#include "Zeduv/Overlay/QuickAccessBlobWindow.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLOrbSurface.h"
#include "Zeduv/Interface/VLOrbSurfaceTail.h"
#include "Zeduv/Overlay/OrbWindowSupport.h"
#include "Zeduv/Overlay/OverlayScreens.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "kit/ModelInfo.h"
#include "platform/core/Defaults.h"
#include "platform/core/Logging.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace zeduv {
namespace core = platform::core;
namespace Orb = OrbWindowSupport;
namespace {

constexpr int pillFadeMs = 200;
constexpr double pillDistance = QuickAccessBlobWindow::iconRadius + QuickAccessBlobWindow::statusGap;  // 27
constexpr double assumedPillHeight = 30;
constexpr double pillCornerRadius = 12;
constexpr double pillTextInset = 8;
constexpr double pillEdgeInset = 4;  // from the window's sides, where a pill cannot be centred

ShadowStyle pillShadow() {
    // Offset (0, −14) upward-positive is 14 down on screen.
    return ShadowStyle{VLOrbSurface::shadowColor(), pillCornerRadius, 18, QPointF(0, 14)};
}

}  // namespace

QuickAccessBlobWindow::QuickAccessBlobWindow(core::Defaults* defaults)
    : FloatingPanel(Options{Kind::notification, false, true, 0}),
      defaults_(defaults ? defaults : &core::Defaults::standard()),
      font_(statusFont()) {
    setWindowTitle("Zeduv");
    // Unmanaged (override-redirect): a window manager's frame would keep the clicks that the
    // empty input shape gives up.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::ToolTip);
    setFixedSize(static_cast<int>(windowWidth), static_cast<int>(windowHeight));
    applyAlpha(0);
    layoutPills();
}

QuickAccessBlobWindow::~QuickAccessBlobWindow() = default;

QFont QuickAccessBlobWindow::statusFont() { return VLFont::tabular(VLFont::system(11)); }

std::string QuickAccessBlobWindow::recordingStopKeyName(const core::Defaults& defaults) {
    std::uint16_t code = ModifierKey::defaultKeyCode;
    if (auto stored = defaults.object(HotkeyManager::recordingHotkeyKeyCodeKey)) {
        // Only an integer that can be a key code names a key; anything else names the default.
        if (auto* i = std::get_if<std::int64_t>(&*stored); i && *i >= 0 && *i <= 0xFFFF)
            code = static_cast<std::uint16_t>(*i);
    }
    if (auto key = ModifierKey::find(code)) return key->name;
    return "Fn";
}

// ---- Placement ----

kit::ScreenPoint QuickAccessBlobWindow::liveIconCenter() const {
    if (iconWindow) {
        const kit::ScreenPoint c = iconWindow->centerInPoints();
        if (c.x != 0 || c.y != 0) return c;
    }
    return storedIconCenter_;
}

void QuickAccessBlobWindow::anchorOnOrb(const char* reason) {
    const kit::ScreenPoint c = liveIconCenter();
    if (Orb::orbDebug()) {
        const auto screen = OverlayScreens::current().containing(c);
        const kit::ScreenPoint iconOrigin = iconWindow ? iconWindow->frameInPoints().origin() : kit::ScreenPoint{};
        core::Log::line(std::string("🔵 orb pill [") + reason + "] anchor=" + Orb::describe(c) + " cached=" +
                        Orb::describe(storedIconCenter_) + " iconFrame=" + Orb::describe(iconOrigin) +
                        " screen=" + Orb::describe(screen ? screen->frame : kit::ScreenRect{}));
    }
    follow(c);
}

void QuickAccessBlobWindow::follow(kit::ScreenPoint c) {
    storedIconCenter_ = c;
    const kit::ScreenPoint asked{c.x - windowWidth / 2, c.y - windowHeight / 2};
    kit::ScreenPoint placed = asked;
    if (auto screen = OverlayScreens::current().containingOrMain(c))
        placed = kit::ScreenGeometry::clamped(asked, {windowWidth, windowHeight}, screen->visibleFrame);
    origin_ = placed;
    move(OverlayScreens::current().windowPosition({placed.x, placed.y, windowWidth, windowHeight}));
    pillOffset_ = {asked.x - placed.x, asked.y - placed.y};
    applyPillPlacement();
    if (Orb::orbDebug())
        core::Log::line("🔵 follow(" + Orb::describe(c) + ") → asked " + Orb::describe(asked) + ", placed " + Orb::describe(origin_) +
                        ", pillOffset=" + Orb::describe(pillOffset_));
}

void QuickAccessBlobWindow::applyPillPlacement() {
    const auto screen = OverlayScreens::current().containingOrMain(storedIconCenter_);
    above_ = screen && storedIconCenter_.y - iconRadius - statusGap - assumedPillHeight < screen->visibleFrame.minY();
    layoutPills();
}

void QuickAccessBlobWindow::layoutPills() {
    const QFontMetricsF metrics(font_);
    const double orbX = windowWidth / 2 + pillOffset_.x;
    const double cy = windowHeight / 2;

    const double lockWidth = metrics.horizontalAdvance(QString::fromStdString(lock_.text)) + 16;
    const double lockHeight = metrics.height() + 4;
    lock_.frame = pillFrame(lockWidth, lockHeight, cy + pillDistance - pillOffset_.y);

    const double loadingWidth =
        std::min(windowWidth - 20, metrics.horizontalAdvance(QString::fromStdString(loading_.text)) + 22);
    const double loadingHeight = metrics.height() + 8;
    const double top = above_ ? cy - pillDistance - pillOffset_.y - loadingHeight : cy + pillDistance - pillOffset_.y;
    loading_.frame = pillFrame(loadingWidth, loadingHeight, top);
    // The tail points at the orb from the pill's straight edge, clear of its round corners.
    const double tailReach = pillCornerRadius + VLOrbSurface::tailWidth / 2;
    loading_.tailX = std::clamp(orbX, loading_.frame.left() + tailReach,
                                std::max(loading_.frame.left() + tailReach, loading_.frame.right() - tailReach));
    reshape();
    update();
}

// Centred on the orb. Where the window was clamped to the screen's edge and the pill would run
// past it, the pill is moved back just inside the window (the left edge wins for a pill wider
// than the window).
QRectF QuickAccessBlobWindow::pillFrame(double width, double height, double top) const {
    const double orbX = windowWidth / 2 + pillOffset_.x;
    const double left = std::max(pillEdgeInset, std::min(orbX - width / 2, windowWidth - pillEdgeInset - width));
    return {left, top, width, height};
}

// Without a compositor only the pills and the loading pill's tail are drawn, and the window is
// cut along their outline at the screen's own pixels: nothing around them shows black, not
// even around the small tail. The tail's two sides are stroked half a point beyond its fill.
QPainterPath QuickAccessBlobWindow::shapeOutline() const {
    QPainterPath outline;
    for (const Pill* pill : {&lock_, &loading_}) {
        if (pill->alpha <= 0 || pill->frame.isEmpty()) continue;
        QPainterPath card;
        card.addRoundedRect(pill->frame, pillCornerRadius, pillCornerRadius);
        outline = outline.united(card);
    }
    if (loading_.alpha > 0 && !loading_.frame.isEmpty()) {
        const auto [fill, stroke] = VLOrbSurface::tailPaths(loading_.frame, above_, loading_.tailX);
        QPainterPathStroker sides;
        sides.setWidth(1);
        outline = outline.united(fill).united(sides.createStroke(stroke));
    }
    return outline;
}

// Where the screen's pixels cannot be cut: the outline in logical pixels (never empty, which
// would mean the whole window).
QRegion QuickAccessBlobWindow::shapeRegion() const {
    const QRegion region(shapeOutline().toFillPolygon().toPolygon());
    return region.isEmpty() ? QRegion(0, 0, 1, 1) : region;
}

// Without a compositor: with no pill shown (a dictation that is not hands-free) the window
// keeps no pixel at all, not even the one a logical-pixel shape cannot do without.
void QuickAccessBlobWindow::reshape() {
    const bool nothingShows = shapeOutline().isEmpty();
    if (isCutAway() != nothingShows) setCutAway(nothingShows);  // reshapes the window
    else applyShape();
}

// ---- Ordering and fades ----

void QuickAccessBlobWindow::orderFront() {
    orderedFront_ = true;
    if (!isVisible()) QWidget::show();
    // Under the orb, which sits on the same level.
    if (iconWindow && iconWindow->isVisible()) iconWindow->raise();
}

void QuickAccessBlobWindow::orderOut() {
    orderedFront_ = false;
    QWidget::hide();
}

void QuickAccessBlobWindow::applyAlpha(double alpha) {
    alpha_ = alpha;
    Orb::setSystemOpacity(this, isTranslucent() ? alpha : 1.0);
    update();
}

void QuickAccessBlobWindow::animateAlpha(double to, const QEasingCurve& curve, std::function<void()> completion) {
    auto* a = animations_.animate("alpha", alpha_, to, pillFadeMs, curve, [this](const QVariant& v) { applyAlpha(v.toDouble()); });
    if (completion) connect(a, &QAbstractAnimation::finished, this, [completion] { completion(); });
}

void QuickAccessBlobWindow::animatePill(Pill& pill, const QString& key, double to) {
    animations_.animate(key, pill.alpha, to, pillFadeMs, TimingCurve::easeOut(), [this, &pill](const QVariant& v) {
        pill.alpha = v.toDouble();
        reshape();
        update();
    });
}

void QuickAccessBlobWindow::setOrbRecording(bool recording) {
    if (!iconWindow) return;
    QuickAccessCircleView* face = iconWindow->circleView();
    face->isRecording = recording;
    face->update();
    face->applyAppearance(true);
    iconWindow->updateAlpha(true);
}

// ---- States ----

void QuickAccessBlobWindow::show(bool handsFree) {
    ++showGeneration_;
    currentMode_ = Mode::recording;
    anchorOnOrb("recording");
    orderFront();
    animations_.remove("lockAlpha");
    animations_.remove("loadingAlpha");
    lock_.alpha = 0;
    loading_.alpha = 0;
    // Composed at every start, so a changed key shows at once.
    lock_.text = L("overlay.locked.title") + " \u00B7 " +
                 formatText(L("overlay.locked.stop"), {recordingStopKeyName(*defaults_)});
    layoutPills();
    setOrbRecording(true);
    animateAlpha(0.9, TimingCurve::easeOut(), nullptr);
    if (handsFree) animatePill(lock_, "lockAlpha", 1);
}

void QuickAccessBlobWindow::showTranscribing() {
    const std::int64_t generation = ++showGeneration_;
    currentMode_ = Mode::transcribing;
    setOrbRecording(false);
    if (iconWindow) iconWindow->showLoadingSpinner();
    QPointer<QuickAccessBlobWindow> self(this);
    animateAlpha(0, TimingCurve::easeIn(), [self, generation] {
        // A dictation started during the fade keeps its window (and its lock pill).
        if (!self || self->showGeneration_ != generation) return;
        self->orderOut();
        self->animations_.remove("lockAlpha");
        self->lock_.alpha = 0;
    });
}

void QuickAccessBlobWindow::showLoading(const std::string& modelName, std::optional<double> progress) {
    const std::int64_t generation = ++showGeneration_;
    currentMode_ = Mode::loading;
    anchorOnOrb("loading");
    orderFront();
    setOrbRecording(false);
    animations_.remove("lockAlpha");
    lock_.alpha = 0;
    font_ = statusFont();

    std::string name = "model";
    if (!modelName.empty()) {
        auto info = kit::ModelInfo::named(modelName);
        name = info ? info->displayName : modelName;
    }
    if (progress && std::isfinite(*progress)) {
        const int percent = static_cast<int>(std::clamp(*progress, 0.0, 1.0) * 100);
        loading_.text = formatText(L("overlay.loadingProgress"), {name, std::to_string(percent)});
    } else {
        loading_.text = formatText(L("overlay.loadingWait"), {name});
    }
    applyPillPlacement();
    animateAlpha(1, TimingCurve::easeOut(), nullptr);
    animatePill(loading_, "loadingAlpha", 1);

    QPointer<QuickAccessBlobWindow> self(this);
    KitTimers::current().singleShot(std::chrono::milliseconds(2000), this, [self, generation] {
        if (self && self->showGeneration_ == generation && self->currentMode_ == Mode::loading) self->hide();
    });
}

void QuickAccessBlobWindow::hide() {
    const std::int64_t generation = showGeneration_;
    const bool wasTranscribing = currentMode_ == Mode::transcribing;
    QPointer<QuickAccessBlobWindow> self(this);
    animateAlpha(0, TimingCurve::easeIn(), [self, generation, wasTranscribing] {
        if (!self || self->showGeneration_ != generation) return;
        self->orderOut();
        self->animations_.remove("lockAlpha");
        self->animations_.remove("loadingAlpha");
        self->lock_.alpha = 0;
        self->loading_.alpha = 0;
        self->setOrbRecording(false);
        if (wasTranscribing && self->iconWindow) self->iconWindow->hideLoadingSpinner();
    });
}

void QuickAccessBlobWindow::pulseSpinner() {
    if (iconWindow) iconWindow->pulseSpinner();
}

void QuickAccessBlobWindow::setAudioLevel(float level) {
    if (iconWindow) iconWindow->circleView()->setAudioLevel(level);
}

// ---- Drawing ----

void QuickAccessBlobWindow::paintPill(QPainter& p, const Pill& pill, const QColor& textColor, bool withTail) const {
    if (pill.alpha <= 0 || pill.frame.isEmpty()) return;
    const double windowAlpha = isTranslucent() ? 1.0 : alpha_;
    p.save();
    p.setOpacity(windowAlpha * pill.alpha);
    if (isTranslucent()) ShadowPainter::paint(p, pill.frame, pillShadow());
    p.setPen(QPen(VLOrbSurface::border(), 1));
    p.setBrush(VLOrbSurface::background());
    p.drawRoundedRect(pill.frame.adjusted(0.5, 0.5, -0.5, -0.5), pillCornerRadius, pillCornerRadius);
    if (withTail) {
        // The tail's fill covers the card's border at its mouth; its stroke draws the two sides.
        const auto [fill, stroke] = VLOrbSurface::tailPaths(pill.frame, above_, pill.tailX);
        p.setPen(Qt::NoPen);
        p.drawPath(fill);
        p.setPen(QPen(VLOrbSurface::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroke);
    }
    p.setFont(font_);
    p.setPen(textColor);
    const QRectF textRect = pill.frame.adjusted(pillTextInset, 0, -pillTextInset, 0);
    p.drawText(textRect, Qt::AlignCenter, elided(pill, textRect.width()));
    p.restore();
}

QString QuickAccessBlobWindow::elided(const Pill& pill, double width) const {
    return QFontMetricsF(font_).elidedText(QString::fromStdString(pill.text), Qt::ElideRight, width);
}

std::string QuickAccessBlobWindow::shownText(const Pill& pill) const {
    return elided(pill, pill.frame.width() - 2 * pillTextInset).toStdString();
}

void QuickAccessBlobWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPill(p, lock_, hexColor("#ffd257"), false);
    paintPill(p, loading_, VLOrbSurface::titleColor(), true);
}

}  // namespace zeduv
