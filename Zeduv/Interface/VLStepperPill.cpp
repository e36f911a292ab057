/*
 * Builds the stepper pill from child widgets: a line edit for the value, a label for the unit, and
 * two ArrowButtons, all placed at fixed offsets by layoutContents on every resize. Arrow presses
 * go through step and Return goes through fieldCommitted; both end in apply. apply clamps with a
 * kit::StepperLimits built from the current public minValue, maxValue and increment, and calls
 * onChange only when the clamped value differs. setValue clamps and shows the value without any
 * callback. The pill paints its own rounded background and keeps the field's text colour matched
 * to it.
 */
#include "Zeduv/Interface/VLStepperPill.h"

#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "kit/StepperValue.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace zeduv {

namespace {

// The width hint adds leading, field, gap, unit, gap, button and trailing. Example: a 20-point
// unit gives 13 + 26 + 3 + 20 + 7 + 11 + 8 = 88.
constexpr int pillHeight = 30;
constexpr int fieldLeading = 13;
constexpr int fieldWidth = 26;
constexpr int unitGap = 3;
constexpr int buttonGap = 7;
constexpr int buttonTrailing = 8;
// The buttons stack vertically: up at y 5, down at 5 + 9 + 2 = 16, ending at 25 inside the
// 30-point pill.
constexpr int buttonTop = 5;
constexpr int buttonWidth = 11;
constexpr int buttonHeight = 9;
constexpr int buttonSpacing = 2;

}  // namespace

VLStepperPill::ArrowButton::ArrowButton(Direction direction, QWidget* parent) : QWidget(parent), direction_(direction) {
}

QColor VLStepperPill::ArrowButton::fillColor() const {
    // Hovering switches the triangle from the tertiary to the primary text colour.
    return (hovering_ ? VLColor::textPrimary() : VLColor::textTertiary()).resolve(this);
}

void VLStepperPill::ArrowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double inset = 1.5;
    QPainterPath triangle;
    // The up triangle has its apex at the top and the down one at the bottom; the 1.5 inset keeps
    // the antialiased edges inside the widget.
    if (direction_ == Direction::up) {
        triangle.moveTo(inset, h - inset);
        triangle.lineTo(w - inset, h - inset);
        triangle.lineTo(w / 2, inset);
    } else {
        triangle.moveTo(inset, inset);
        triangle.lineTo(w - inset, inset);
        triangle.lineTo(w / 2, h - inset);
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, fillColor());
}

void VLStepperPill::ArrowButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    update();
}

void VLStepperPill::ArrowButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    update();
}

void VLStepperPill::ArrowButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (auto callback = onClick) callback();
}

VLStepperPill::VLStepperPill(double value, const QString& unit, QWidget* parent)
    : QWidget(parent),
      format([](double v) { return QString::fromStdString(kit::defaultStepperFormat(v)); }),
      value_(value),
      field_(new QLineEdit(this)),
      unit_(new KitLabel(unit, this)),
      up_(new ArrowButton(ArrowButton::Direction::up, this)),
      down_(new ArrowButton(ArrowButton::Direction::down, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignCenter);
    field_->setFont(VLFont::tabular(VLFont::system(12, QFont::DemiBold)));
    QPalette palette = field_->palette();
    // A transparent base lets the pill's own fill show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    field_->setTextMargins(0, 0, 0, 0);
    connect(field_, &QLineEdit::returnPressed, this, &VLStepperPill::fieldCommitted);

    unit_->setFont(VLFont::system(10, QFont::Normal));
    unit_->setColor(VLColor::textTertiary());

    // The lambdas live on child widgets, and each checks the pill is still alive before stepping.
    QPointer<VLStepperPill> self(this);
    up_->onClick = [self] {
        if (self) self->step(true);
    };
    down_->onClick = [self] {
        if (self) self->step(false);
    };
    showValue();
    // The size hint measures the unit label's font, so that font must be set before this resize.
    resize(sizeHint());
}

void VLStepperPill::setValue(double value) {
    // The limits are rebuilt on each call, so changes to the public fields apply at once.
    value_ = kit::StepperLimits{minValue, maxValue, increment}.clamp(value);
    showValue();
}

// If format is cleared, the text falls back to QString::number.
void VLStepperPill::showValue() { field_->setText(format ? format(value_) : QString::number(value_)); }

void VLStepperPill::step(bool up) {
    const auto next = kit::StepperLimits{minValue, maxValue, increment}.stepped(value_, up);
    if (!next) return;  // no usable increment: nothing to step by
    apply(*next);
}

void VLStepperPill::apply(double x) {
    const double clamped = kit::StepperLimits{minValue, maxValue, increment}.clamp(x);
    // Example: at value 2 with max 2, typing 5 clamps to 2, equal to the current value, so the
    // text is simply put back and onChange is not called.
    if (clamped == value_) {
        showValue();  // also undoes an edit that changes nothing
        return;
    }
    setValue(clamped);
    // onChange is copied before the call, so the callable outlives any reassignment inside it.
    if (auto callback = onChange) callback(clamped);
}

void VLStepperPill::fieldCommitted() {
    const auto number = kit::parseStepperText(field_->text().toStdString());
    // Text that does not parse, empty text for example, puts the shown value back.
    if (!number) {
        showValue();
        return;
    }
    apply(*number);
}

// Rounding up to whole points keeps the int casts used in layout and the size hint from clipping
// the unit's text.
double VLStepperPill::unitWidth() const { return std::ceil(QFontMetricsF(unit_->font()).horizontalAdvance(unit_->text())); }

QSize VLStepperPill::sizeHint() const {
    const int width = fieldLeading + fieldWidth + unitGap + static_cast<int>(unitWidth()) + buttonGap + buttonWidth + buttonTrailing;
    return {width, pillHeight};
}

void VLStepperPill::layoutContents() {
    const int fieldHeight = field_->sizeHint().height();
    // The field is centred vertically. Example: a 30-point pill and a 20-point field hint give y
    // 5.
    field_->setGeometry(fieldLeading, (height() - fieldHeight) / 2, fieldWidth, fieldHeight);
    const int unitX = fieldLeading + fieldWidth + unitGap;
    const int unitHeight = unit_->sizeHint().height();
    unit_->setGeometry(unitX, (height() - unitHeight) / 2, static_cast<int>(unitWidth()), unitHeight);
    // The buttons are anchored to the right edge, so any width beyond the hint opens up between
    // the unit and the buttons.
    const int buttonX = width() - buttonTrailing - buttonWidth;
    up_->setGeometry(buttonX, buttonTop, buttonWidth, buttonHeight);
    down_->setGeometry(buttonX, buttonTop + buttonHeight + buttonSpacing, buttonWidth, buttonHeight);
}

void VLStepperPill::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void VLStepperPill::paintEvent(QPaintEvent*) {
    // The field's ink follows the appearance the pill is painted in.
    const QColor ink = VLColor::textPrimary().resolve(this);
    // The palette is only reset when the colour actually differs, so repaints in an unchanged
    // appearance leave it alone.
    if (field_->palette().color(QPalette::Text) != ink) {
        QPalette palette = field_->palette();
        palette.setColor(QPalette::Text, ink);
        field_->setPalette(palette);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 10-point corner radius on the 30-point-high pill.
    painter.fillPath(ControlPaint::roundedRect(rect(), 10), VLColor::surfaceRaised().resolve(this));
}

}  // namespace zeduv
