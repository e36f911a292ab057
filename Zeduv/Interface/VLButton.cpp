/*
 * Draws and drives the shared push button. The constructor builds a hidden spinner ring, and every
 * setter ends in titleChanged or updateLabelColor, so the size hint, spinner placement, glow and
 * repaint stay in step. The title is kept as runs (an optional arrow plus the title with its
 * optional prefix): they are summed for sizeHint, elided to the frame width from
 * kit::buttonContentLayout, and drawn one at a time. Fill, title colour and glow are worked out on
 * demand from style, enabled state, hovering_, pressed_ and the overrides, and the mouse and
 * change events keep those flags current. The glow is painted by a ShadowCompanion that updateGlow
 * creates on first need and refreshes after resize, move, show, hide and state changes.
 */
#include "Zeduv/Interface/VLButton.h"

#include "Zeduv/Interface/ControlAccessibility.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLGradient.h"
#include "Zeduv/Interface/VLSpinnerRing.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace zeduv {

namespace {

// titleRuns joins this prefix to the title run itself, so elision can eat into it together with
// the title.
constexpr auto upgradePrefix = u"✦ ";
// The arrows become separate runs in a system font, which lets fittedRuns keep them whole while
// the title is shortened.
constexpr auto leadingArrow = u"← ";
constexpr auto trailingArrow = u" →";

// Each pair is built once, on first call, and every button shares it.
const DynamicColor& primaryHover() {
    static const DynamicColor c = ControlPaint::pair("#b98aff", "#9257ea");
    return c;
}
const DynamicColor& primaryPressed() {
    static const DynamicColor c = ControlPaint::pair("#9257ea", "#6a3bd0");
    return c;
}
const DynamicColor& secondaryTitle() {
    static const DynamicColor c = ControlPaint::pair("#e9e4ff", "#241f4a");
    return c;
}
// Used for every style except link when the button is disabled (see fillColor).
const DynamicColor& disabledFill() {
    static const DynamicColor c = ControlPaint::pair("#241f4a", "#efe4ff");
    return c;
}
const DynamicColor& disabledTitle() {
    static const DynamicColor c = ControlPaint::pair("#5a538c", "#b3a9d8");
    return c;
}

// These two styles are painted with the comet gradient, so fillColor returns nullopt for them and
// paintEvent takes the gradient branch.
bool hasGradientFill(VLButton::Style style) {
    return style == VLButton::Style::upgrade || style == VLButton::Style::comet;
}

}  // namespace

VLButton::VLButton(const QString& title, Style style, Size size, QWidget* parent)
    : QWidget(parent), size_(size), style_(style), title_(title) {
    installControlAccessibility();
    // NoFocus keeps the button out of keyboard focus, and the Fixed vertical policy pins its
    // height to sizeHint.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The spinner stays hidden until setWorking(true), and updateLabelColor keeps its colour equal
    // to the title's.
    spinner_ = new VLSpinnerRing(VLColor::onAccent(), 0.3, 1.0, this);
    spinner_->hide();
    // The constructor runs the same refresh as the setters, so the first hint, spinner geometry,
    // glow and colours match the initial title and style.
    titleChanged();
    updateLabelColor();
}

// Deleting through data() does nothing when the companion is already gone, because the QPointer
// then reads null.
VLButton::~VLButton() { delete glowPainter_.data(); }

void VLButton::setTitle(const QString& title) {
    title_ = title;
    titleChanged();
}

// Style changes the font, runs, fill, glow and title colour, so the button needs both refreshes.
void VLButton::setStyle(Style style) {
    style_ = style;
    titleChanged();
    updateLabelColor();
}

void VLButton::setArrow(Arrow arrow) {
    arrow_ = arrow;
    titleChanged();
}

void VLButton::setWorking(bool working) {
    // The early return keeps the spinner from being restarted, or the layout redone, for a
    // repeated call.
    if (working_ == working) return;
    working_ = working;
    if (working_) {
        // Hover and press are cleared so the pill does not stay lit while the events that would
        // clear them are ignored.
        hovering_ = false;
        pressed_ = false;
        spinner_->show();
        spinner_->startSpinning();
    } else {
        spinner_->stopSpinning();
        spinner_->hide();
    }
    // The intrinsic size depends on working_ (buttonIntrinsicSize takes it), so the layout must
    // ask for the hint again.
    updateGeometry();
    layoutContents();
    updateGlow();
    update();
}

void VLButton::setTitleColorOverride(std::optional<DynamicColor> color) {
    titleColorOverride_ = std::move(color);
    updateLabelColor();
}

// The glow is switched off whenever a fill override is set (see glow), so the glow is refreshed as
// well as the paint.
void VLButton::setFillOverride(std::optional<DynamicColor> color) {
    fillOverride_ = std::move(color);
    updateGlow();
    update();
}

void VLButton::setCornerRadiusOverride(std::optional<double> radius) {
    cornerRadiusOverride_ = radius;
    update();
}

// updateGeometry makes layouts read the new hint, layoutContents moves the spinner, and updateGlow
// picks up style and radius changes.
void VLButton::titleChanged() {
    updateGeometry();
    layoutContents();
    updateGlow();
    update();
}

// For a leading arrow, upgrade style and title "Pro", this yields "← " then "✦ Pro". The arrows
// use the system DemiBold font at the size's font size, and the title run uses titleFont.
std::vector<VLButton::Run> VLButton::titleRuns() const {
    const double fontSize = kit::buttonMetrics(size_).fontSize;
    const QFont arrowFont = VLFont::system(fontSize, QFont::DemiBold);
    std::vector<Run> runs;
    if (arrow_ == Arrow::leading) runs.push_back({QString::fromUtf16(leadingArrow), arrowFont});
    const QString text = style_ == Style::upgrade ? QString::fromUtf16(upgradePrefix) + title_ : title_;
    runs.push_back({text, titleFont()});
    if (arrow_ == Arrow::trailing) runs.push_back({QString::fromUtf16(trailingArrow), arrowFont});
    return runs;
}

QString VLButton::displayedTitle() const {
    QString text;
    for (const auto& run : titleRuns()) text += run.text;
    return text;
}

// If the whole measured title fits, the runs come back unchanged. Otherwise the arrow widths are
// taken from the width and the title is elided into the rest: width 100 with a 20-wide arrow
// leaves 80. The rest is clamped at 0 when the arrows alone overflow.
std::vector<VLButton::Run> VLButton::fittedRuns(double width) const {
    std::vector<Run> runs = titleRuns();
    if (titleSize().width() <= width) return runs;
    // The arrows stay whole; the title gives up its end to an ellipsis.
    const std::size_t titleIndex = arrow_ == Arrow::leading ? 1 : 0;
    double others = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (i != titleIndex) others += QFontMetricsF(runs[i].font).horizontalAdvance(runs[i].text);
    Run& title = runs[titleIndex];
    title.text = PlainText::elided(title.text, title.font, std::max(0.0, width - others));
    return runs;
}

// Uses the widget's current size, so paintedTitle follows the width that layout actually gave the
// button.
double VLButton::titleFrameWidth() const {
    const QSizeF title = titleSize();
    return kit::buttonContentLayout(size_, width(), height(), title.width(), title.height(), working_).title.width;
}

QString VLButton::paintedTitle() const {
    QString text;
    for (const auto& run : fittedRuns(titleFrameWidth())) text += run.text;
    return text;
}

// Link uses the system font. Outline uses display weight 600, and every other style uses 700.
QFont VLButton::titleFont() const {
    const double fontSize = kit::buttonMetrics(size_).fontSize;
    if (style_ == Style::link) return VLFont::system(fontSize, QFont::DemiBold);
    return VLFont::display(fontSize, style_ == Style::outline ? 600 : 700);
}

// Widths add up along the line, while the height is that of the tallest run's font.
QSizeF VLButton::titleSize() const {
    double width = 0;
    double height = 0;
    for (const auto& run : titleRuns()) {
        const QFontMetricsF metrics(run.font);
        width += metrics.horizontalAdvance(run.text);
        height = std::max(height, metrics.height());
    }
    return {width, height};
}

QSize VLButton::sizeHint() const {
    const QSizeF title = titleSize();
    const auto size = kit::buttonIntrinsicSize(size_, title.width(), title.height(), working_);
    // Rounding up keeps the integer hint from cutting off a fraction of the measured title.
    return {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))};
}

// Making the minimum equal to the hint stops layouts from shrinking the button below its intrinsic
// size.
QSize VLButton::minimumSizeHint() const { return sizeHint(); }

// Hover, press and click all check this, so a disabled or working button ignores them.
bool VLButton::interactive() const { return isEnabled() && !working_; }

double VLButton::cornerRadius() const { return kit::buttonCornerRadius(height(), cornerRadiusOverride_); }

std::optional<QColor> VLButton::fillColor() const {
    if (hasGradientFill(style_)) return std::nullopt;
    const bool enabled = isEnabled();
    // An override is honoured only while enabled. Pressing drops its alpha to 0.85 as the press
    // cue.
    if (fillOverride_ && enabled) {
        const QColor c = fillOverride_->resolve(this);
        return pressed_ ? ControlPaint::withAlpha(c, 0.85) : c;
    }
    // A disabled link gets no disabled fill and falls through to the switch, which gives
    // transparent.
    if (!enabled && style_ != Style::link) return disabledFill().resolve(this);
    switch (style_) {
    case Style::link:
    case Style::outline:
    case Style::upgrade:
    case Style::comet: return QColor(Qt::transparent);
    case Style::primary:
        if (pressed_) return primaryPressed().resolve(this);
        if (hovering_) return primaryHover().resolve(this);
        return VLColor::accent().resolve(this);
    case Style::secondary: {
        const QColor base = VLColor::surfaceRaised().resolve(this);
        return hovering_ ? ControlPaint::blended(base, 0.12, VLColor::accent().resolve(this)) : base;
    }
    case Style::destructive:
        // Destructive is a wash of the destructive colour: alpha 0.22 while hovering, 0.14
        // otherwise.
        return ControlPaint::withAlpha(VLColor::destructive().resolve(this), hovering_ ? 0.22 : 0.14);
    }
    // Reached only for a value outside the enumerators.
    return QColor(Qt::transparent);
}

double VLButton::cometOpacity() const {
    // A disabled gradient is drawn at half opacity, and a pressed one at 0.85.
    if (!isEnabled()) return 0.5;
    return pressed_ ? 0.85 : 1.0;
}

DynamicColor VLButton::baseTitleColor() const {
    // The disabled state wins over a title colour override.
    if (!isEnabled()) return style_ == Style::link ? VLColor::textTertiary() : disabledTitle();
    if (titleColorOverride_) return *titleColorOverride_;
    switch (style_) {
    case Style::primary:
    case Style::upgrade:
    case Style::comet: return VLColor::onAccent();
    case Style::secondary: return secondaryTitle();
    case Style::destructive: return VLColor::destructiveInk();
    case Style::link: return VLColor::accentSoft();
    case Style::outline: return VLColor::textSecondary();
    }
    return VLColor::textPrimary();
}

QColor VLButton::titleColor() const { return baseTitleColor().resolve(this); }

void VLButton::updateLabelColor() {
    // The spinner shares the title colour, so the two never drift apart.
    spinner_->setColor(baseTitleColor());
    update();
}

VLButton::Glow VLButton::glow() const {
    // The glow appears only on an enabled primary, upgrade or comet button without a fill
    // override.
    const bool glowing = isEnabled() && !fillOverride_ &&
                         (style_ == Style::primary || style_ == Style::upgrade || style_ == Style::comet);
    if (!glowing) return {};
    // Hover widens the glow from radius 7 at 0.35 opacity to radius 9 at 0.5. A default Glow has
    // opacity 0, meaning no glow.
    return hovering_ ? Glow{9, 0.5} : Glow{7, 0.35};
}

ShadowCompanion* VLButton::glowPainter() const { return glowPainter_.data(); }

void VLButton::setGlowHost(QWidget* host) {
    glowHost_ = host;
    // Before the companion exists, the host is only stored, and updateGlow applies it when it
    // creates the companion.
    if (glowPainter_ && host) glowPainter_->setHost(host);
    updateGlow();
}

void VLButton::updateGlow() {
    const Glow g = glow();
    if (!glowPainter_) {
        // The glow reaches beyond the bounds: a companion in the parent paints it.
        if (g.opacity <= 0 || !parentWidget()) return;
        glowPainter_ = new ShadowCompanion(this);
        if (glowHost_) glowPainter_->setHost(glowHost_);
    }
    const QColor dark = VLColor::accent().dark();
    const QColor light = VLColor::accent().light();
    // The glow colour is the accent at the glow's opacity, built separately for the dark and light
    // appearances.
    glowPainter_->setColor(vlDynamic(ControlPaint::withAlpha(dark, g.opacity), ControlPaint::withAlpha(light, g.opacity)));
    // The shadow follows the current corner radius, uses the glow radius as its spread and sits 3
    // pixels lower.
    glowPainter_->setStyle(ShadowStyle{QColor(), cornerRadius(), g.radius, QPointF(0, 3)});
}

void VLButton::layoutContents() {
    const QSizeF title = titleSize();
    const auto layout = kit::buttonContentLayout(size_, width(), height(), title.width(), title.height(), working_);
    // Only the spinner is positioned here. paintEvent recomputes the same layout to place the
    // title.
    if (layout.spinner)
        spinner_->setGeometry(QRectF(layout.spinner->x, layout.spinner->y, layout.spinner->width, layout.spinner->height)
                                  .toRect());
}

void VLButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath shape = ControlPaint::roundedRect(bounds, cornerRadius());

    if (hasGradientFill(style_)) {
        // The gradient runs left to right across the bounds at mid height.
        QLinearGradient gradient(bounds.left(), bounds.center().y(), bounds.right(), bounds.center().y());
        VLGradient::applyComet(gradient, Appearance::of(this));
        painter.setOpacity(cometOpacity());
        painter.fillPath(shape, gradient);
        // Opacity is reset so the border and title are not dimmed along with the gradient.
        painter.setOpacity(1);
    } else if (const auto fill = fillColor(); fill && fill->alpha() > 0) {
        painter.fillPath(shape, *fill);
    }

    if (style_ == Style::outline) {
        const QColor border = ControlPaint::withAlpha(VLColor::surfaceRaised().resolve(this), isEnabled() ? 1.0 : 0.5);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel stroke on pixel centres inside the bounds, and the
        // radius shrinks by 0.5 to match.
        painter.drawPath(ControlPaint::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius() - 0.5));
    }

    // The title, centred in its frame (beside the spinner while working).
    const QSizeF title = titleSize();
    const auto layout = kit::buttonContentLayout(size_, width(), height(), title.width(), title.height(), working_);
    const QRectF frame(layout.title.x, layout.title.y, layout.title.width, layout.title.height);
    // While working, the clip is the whole button so the title can sit beside the spinner.
    // Otherwise it is the frame with 2 extra pixels above and below, so glyphs that reach past the
    // line height are not cut.
    painter.setClipRect(working_ ? QRectF(bounds) : frame.adjusted(0, -2, 0, 2));
    painter.setPen(titleColor());
    const std::vector<Run> runs = fittedRuns(frame.width());
    double runsWidth = 0;
    for (const auto& run : runs) runsWidth += QFontMetricsF(run.font).horizontalAdvance(run.text);
    // The idle title is centred (a 60-wide title in a 100-wide frame starts 20 in), and the
    // working title starts at the frame's left.
    double x = working_ ? frame.left() : frame.left() + (frame.width() - runsWidth) / 2;
    for (const auto& run : runs) {
        const QFontMetricsF metrics(run.font);
        // Each run is centred vertically on its own font metrics, so runs in different fonts share
        // the frame's middle.
        const double baseline = frame.top() + (frame.height() - metrics.height()) / 2 + metrics.ascent();
        painter.setFont(run.font);
        painter.drawText(QPointF(x, baseline), run.text);
        x += metrics.horizontalAdvance(run.text);
    }
}

void VLButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new size moves the spinner, and since the corner radius follows the height, the glow shape
    // changes too.
    layoutContents();
    updateGlow();
}

void VLButton::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The glow is painted outside this widget, so it has to follow the button when it moves.
    updateGlow();
}

void VLButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!interactive()) return;
    hovering_ = true;
    updateGlow();
    update();
}

void VLButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving always clears hover and press, even while the button is not interactive.
    hovering_ = false;
    pressed_ = false;
    updateGlow();
    update();
}

void VLButton::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget. A left press on a disabled or working button is swallowed.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (!interactive()) return;
    pressed_ = true;
    update();
}

void VLButton::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !interactive()) return;
    const bool inside = rect().contains(event->position().toPoint());
    // While dragging, the pressed look follows the pointer in and out of the bounds.
    if (inside == pressed_) return;
    pressed_ = inside;
    update();
}

void VLButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // pressed_ is cleared before the callback so the state is correct even if the callback runs a
    // long time.
    pressed_ = false;
    update();
    if (!interactive() || !rect().contains(event->position().toPoint())) return;
    // The owner may rebuild its pane (and delete this button) in the callback.
    QPointer<VLButton> self(this);
    // onClick is copied first so the call stays valid even if the callback reassigns onClick.
    // clicked() is emitted only if the button survived.
    if (auto callback = onClick) callback();
    if (self) Q_EMIT clicked();
}

void VLButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops hover and press, since the leave and release events that would clear
        // them may not arrive.
        if (!isEnabled()) {
            hovering_ = false;
            pressed_ = false;
        }
        updateLabelColor();
        updateGlow();
    }
}

void VLButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show and hide both rerun updateGlow, because the glow is painted outside this widget.
    updateGlow();
}

void VLButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateGlow();
}

}  // namespace zeduv
