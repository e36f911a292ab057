/*
 * Builds the rule entry from two line edits, an arrow label and two counter labels, and places
 * them by hand in one row whose spacing depends on the style. Every user edit flows through
 * textEdited, which cuts any side over sideLimit graphemes, refreshes the counters and the arrow
 * colour, then calls onChange. An event filter on both edits turns plain Return, Tab and Escape
 * into moves and callbacks, and re-derives focus on FocusIn at once and on FocusOut one event-loop
 * turn later. The pill and orb styles paint a capsule from lineWidth, fillColor and borderColor;
 * the inline style paints nothing itself and relies on two plates.
 */
#include "Zeduv/Text/ReplacementPairField.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLOrbPopover.h"
#include "Zeduv/Lexicon/Graphemes.h"
#include "kit/ReplacementRules.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace zeduv {

namespace {

// Point size of both sides; the heard side is drawn at normal weight and the write side demi-bold.
constexpr double fieldFontSize = 12.5;

// A borderless, clear line edit whose text and placeholder colours follow the appearance it
// is painted in.
class SideField : public QLineEdit {
public:
    // Frameless, with no macOS focus rectangle and a transparent base, so the owner's capsule or
    // plate shows through the edit.
    explicit SideField(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setAutoFillBackground(false);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
    }

protected:
    // Colours are resolved on every paint so the field follows the current appearance; the palette
    // is only replaced when a colour differs, so an unchanged appearance does not reset it on each
    // paint.
    void paintEvent(QPaintEvent* event) override {
        const QColor ink = VLColor::textPrimary().resolve(this);
        const QColor hint = VLColor::textTertiary().resolve(this);
        if (palette().color(QPalette::Text) != ink || palette().color(QPalette::PlaceholderText) != hint) {
            QPalette p = palette();
            p.setColor(QPalette::Text, ink);
            p.setColor(QPalette::PlaceholderText, hint);
            setPalette(p);
        }
        QLineEdit::paintEvent(event);
    }
};

// The plate under a side of the inline editor.
class SidePlate : public QWidget {
public:
    explicit SidePlate(QWidget* parent) : QWidget(parent) {}

protected:
    // Fills the whole plate as a rounded rectangle of radius 8 in the raised surface colour.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ControlPaint::roundedRect(rect(), 8), VLColor::surfaceRaised().resolve(this));
    }
};

// The style's fixed height and the inset of the outer sides; layoutContents reads sideInset only
// for pill and orb, since inline uses its own fixed insets.
struct Metrics {
    int height;
    double sideInset;
};

Metrics metricsOf(ReplacementPairField::Style style) {
    switch (style) {
        case ReplacementPairField::Style::pill: return {34, 15};
        case ReplacementPairField::Style::inline_: return {26, 8};
        case ReplacementPairField::Style::orb: return {34, 14};
    }
    // Not reached for the three listed styles; any other value falls back to the pill metrics.
    return {34, 15};
}

}  // namespace

ReplacementPairField::ReplacementPairField(Style style, QWidget* parent)
    : QWidget(parent),
      heardField(new SideField(this)),
      writeField(new SideField(this)),
      arrow(new KitLabel(QStringLiteral("→"), this)),
      heardCounter(new KitLabel(QString(), this)),
      writeCounter(new KitLabel(QString(), this)),
      style_(style) {
    // Height is fixed per style while the width stretches with the owner's layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(metricsOf(style).height);
    // Only the inline style gets plates; they are created after the fields, so lower() is needed
    // to put them beneath the fields and labels.
    if (style_ == Style::inline_) {
        heardPlate_ = new SidePlate(this);
        writePlate_ = new SidePlate(this);
        heardPlate_->lower();
        writePlate_->lower();
    }
    const QString heardPlaceholder = Lq("replacements.heard.placeholder");
    const QString writePlaceholder = Lq("replacements.write.placeholder");
    heardField->setPlaceholderText(heardPlaceholder);
    writeField->setPlaceholderText(writePlaceholder);
    heardField->setAccessibleName(Lq("replacements.heard.a11y"));
    writeField->setAccessibleName(Lq("replacements.write.a11y"));
    heardField->setFont(VLFont::system(fieldFontSize, QFont::Normal));
    writeField->setFont(VLFont::system(fieldFontSize, QFont::DemiBold));
    // This widget filters both edits for keys and focus events; textEdited is told which field
    // changed but checks both sides anyway.
    for (QLineEdit* field : {heardField, writeField}) {
        field->installEventFilter(this);
        QLineEdit* f = field;
        connect(field, &QLineEdit::textEdited, this, [this, f] { textEdited(f); });
    }

    arrow->setFont(VLFont::system(13, QFont::Normal));
    arrow->setColor(VLColor::cardCountText());
    arrow->setAlignment(Qt::AlignCenter);
    for (KitLabel* counter : {heardCounter, writeCounter}) {
        counter->setFont(VLFont::tabular(VLFont::system(10.5, QFont::DemiBold)));
        counter->setColor(VLColor::textTertiary());
        counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counter->setElideMode(Qt::ElideNone);
        counter->hide();
    }
    // The arrow and counters let clicks through, so a press over them reaches this widget and, in
    // the inline and orb styles, picks a side.
    for (QWidget* decoration : {static_cast<QWidget*>(arrow), static_cast<QWidget*>(heardCounter),
                                static_cast<QWidget*>(writeCounter)})
        decoration->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lays out once for the construction size; resizeEvent repeats it for every later size.
    layoutContents();
}

int ReplacementPairField::sideLimit() { return kit::ReplacementRules::maxSideChars; }

// A side counts only if ReplacementRules::trimmed leaves something of it, so a side that trims to
// nothing keeps the pair incomplete.
bool ReplacementPairField::isComplete() const {
    return !kit::ReplacementRules::trimmed(heardField->text().toStdString()).empty() &&
           !kit::ReplacementRules::trimmed(writeField->text().toStdString()).empty();
}

// Compares with the window's focus widget rather than QWidget::hasFocus, so the answer holds while
// another application has the keyboard; a hidden field never counts.
bool ReplacementPairField::fieldHasFocus(const QLineEdit* field) const {
    const QWidget* w = window();
    return w && w->focusWidget() == field && field->isVisible();
}

bool ReplacementPairField::heardHasFocus() const { return fieldHasFocus(heardField); }

void ReplacementPairField::setWarningTint(std::optional<DynamicColor> tint) {
    warningTint_ = std::move(tint);
    recolorArrow();
    update();
}

// Accent only when both sides are filled and no warning tint is set; otherwise the muted count
// colour.
DynamicColor ReplacementPairField::arrowColor() const {
    return isComplete() && !warningTint_ ? VLColor::accent() : VLColor::cardCountText();
}

void ReplacementPairField::recolorArrow() { arrow->setColor(arrowColor()); }

// Each counter stays hidden below counterAppearsAt graphemes. The orb shows only the count, the
// others count and limit, e.g. 7 shows as "7" in the orb and "7/" followed by sideLimit elsewhere.
// At the limit the colour switches to one fixed colour used in both appearances.
void ReplacementPairField::refreshCounter() {
    const std::pair<QLineEdit*, KitLabel*> sides[] = {{heardField, heardCounter}, {writeField, writeCounter}};
    for (auto [field, counter] : sides) {
        const int n = Graphemes::count(field->text());
        if (n < kit::ReplacementRules::counterAppearsAt) {
            counter->hide();
            continue;
        }
        counter->setText(style_ == Style::orb ? QString::number(n)
                                              : QStringLiteral("%1/%2").arg(n).arg(sideLimit()));
        const QColor full = hexColor("#ff8fa2");
        counter->setColor(n < sideLimit() ? VLColor::textTertiary() : DynamicColor(full, full));
        counter->show();
    }
}

// setText does not emit textEdited, so cutting a side here does not re-enter this method. Any side
// over sideLimit graphemes, for instance after a long paste, is cut to its first sideLimit
// graphemes and a focused field gets its cursor at the end.
void ReplacementPairField::textEdited(QLineEdit*) {
    for (QLineEdit* field : {heardField, writeField}) {
        const QString text = field->text();
        if (Graphemes::count(text) <= sideLimit()) continue;
        field->setText(Graphemes::left(text, sideLimit()));
        if (field->hasFocus()) field->setCursorPosition(static_cast<int>(field->text().size()));
    }
    refreshCounter();
    recolorArrow();
    // The callback is copied before the call, so it runs to the end even if the owner replaces or
    // clears onChange meanwhile.
    if (auto callback = onChange) callback();
}

// focused_ is true while either side is the window's focus widget, so moving from heard to write
// changes nothing and reports nothing. A real change repaints the outline and calls
// onFocusChanged; in the inline style a loss also calls onFocusLost.
void ReplacementPairField::focusChanged() {
    const bool now = fieldHasFocus(heardField) || fieldHasFocus(writeField);
    if (now == focused_) return;
    focused_ = now;
    update();
    if (auto callback = onFocusChanged) callback(now);
    if (!now && style_ == Style::inline_)
        if (auto callback = onFocusLost) callback();
}

// Splits at the arrow's centre in this widget's coordinates: with that centre at x = 180, a press
// at x = 100 focuses the heard side and one at x = 200 the write side.
void ReplacementPairField::focusSide(QPointF at) {
    const double arrowCentre = arrow->geometry().center().x();
    QLineEdit* field = at.x() < arrowCentre ? heardField : writeField;
    field->setFocus(Qt::MouseFocusReason);
    focusChanged();
}

// nullopt is written as an empty description on both fields.
void ReplacementPairField::setSideHelp(const std::optional<QString>& help) {
    heardField->setAccessibleDescription(help.value_or(QString()));
    writeField->setAccessibleDescription(help.value_or(QString()));
}

// Returns whether the key was used. Return in the heard side of an incomplete pair moves to the
// write side instead of submitting; otherwise Return calls onSubmit and is swallowed even when
// none is set. Tab moves only from heard to write; in the write side it is left to Qt's focus
// chain. Escape is used only when onCancel is set.
bool ReplacementPairField::handleKey(QLineEdit* field, int key) {
    const bool inHeard = field == heardField;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (inHeard && !isComplete()) {
                writeField->setFocus(Qt::OtherFocusReason);
                focusChanged();
                return true;
            }
            if (auto callback = onSubmit) callback();
            return true;
        case Qt::Key_Tab:
            if (!inHeard) return false;
            writeField->setFocus(Qt::TabFocusReason);
            focusChanged();
            return true;
        case Qt::Key_Escape:
            if (auto callback = onCancel) {
                callback();
                return true;
            }
            return false;
        default: return false;
    }
}

bool ReplacementPairField::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    // Objects other than the two edits go straight to the base filter.
    if (field != heardField && field != writeField) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only keys without Ctrl, Alt or Meta are handled, so shortcuts reach the field; Shift
            // may be held. Backtab is excluded, so Shift+Tab keeps Qt's backwards focus move.
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (plain && key->key() != Qt::Key_Backtab && handleKey(field, key->key())) {
                key->accept();
                return true;
            }
            break;
        }
        // On FocusIn the new focus widget is already set, so focus can be checked at once.
        case QEvent::FocusIn: focusChanged(); break;
        case QEvent::FocusOut: {
            // The new focus widget is known only after the change: look on the next turn.
            QTimer::singleShot(0, this, [self = QPointer<ReplacementPairField>(this)] {
                // The QPointer skips the check when this widget was destroyed before the queued
                // call ran.
                if (self) self->focusChanged();
            });
            break;
        }
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// The pill leaves presses to QWidget; the inline and orb styles focus the side under the press, so
// a click on padding or the arrow still enters a field.
void ReplacementPairField::mousePressEvent(QMouseEvent* event) {
    if (style_ == Style::pill) {
        QWidget::mousePressEvent(event);
        return;
    }
    focusSide(event->position());
    event->accept();
}

// Only the orb thickens its outline, to 1.5, while focused or tinted; every other case draws 1.
double ReplacementPairField::lineWidth() const {
    return style_ == Style::orb && (focused_ || warningTint_) ? 1.5 : 1;
}

QColor ReplacementPairField::fillColor() const {
    if (style_ == Style::orb && focused_) return VLOrbPopover::fieldBackground();
    return VLColor::surface3().resolve(this);
}

// A warning tint wins over focus, and focus wins over the plain hairline; the focus ring colour
// depends on whether the style is orb.
QColor ReplacementPairField::borderColor() const {
    if (warningTint_) return warningTint_->resolve(this);
    if (focused_) return style_ == Style::orb ? VLOrbPopover::fieldFocusRing() : VLColor::accent().resolve(this);
    return VLColor::hairline().resolve(this);
}

void ReplacementPairField::paintEvent(QPaintEvent*) {
    // The inline style draws no capsule; its plates and the row behind it give the look.
    if (style_ == Style::inline_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = lineWidth();
    // Insets by half the pen width so the stroke, centred on the path, stays inside the widget: a
    // 1.5 line on a 34-high field gives a 32.5-high shape.
    const QRectF shape = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const QPainterPath capsule = ControlPaint::roundedRect(shape, height() / 2.0);
    p.fillPath(capsule, fillColor());
    p.setPen(QPen(borderColor(), line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(capsule);
}

void ReplacementPairField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

// Counter width is reserved for the widest text the style can show, whether or not a counter is
// visible, so the fields do not shift when a counter appears.
void ReplacementPairField::layoutContents() {
    const Metrics m = metricsOf(style_);
    const QFontMetricsF counterMetrics(heardCounter->font());
    const QString widest = style_ == Style::orb ? QStringLiteral("000") : QStringLiteral("000/000");
    const double counterWidth = std::ceil(counterMetrics.horizontalAdvance(widest));
    const double arrowWidth = std::ceil(QFontMetricsF(arrow->font()).horizontalAdvance(arrow->text()));
    const int h = height();
    // Fields and counters never exceed the widget height; place centres each of them vertically.
    const int fieldHeight = std::min(h, heardField->sizeHint().height());
    const int counterHeight = std::min(h, static_cast<int>(std::ceil(counterMetrics.height())));
    const double w = width();
    // Rounds x and width to whole pixels and clamps the width at zero, so a very narrow field
    // gives zero-width children.
    auto place = [&](QWidget* view, double x, double width, int height) {
        view->setGeometry(static_cast<int>(std::round(x)), (h - height) / 2,
                          std::max(0, static_cast<int>(std::round(width))), height);
    };
    // The two plates split what is left after the arrow and an 8-pixel gap on each side of it;
    // each field takes its plate less an 8 inset, a 6 gap, the counter and an 8 end. With w = 400
    // and an arrow 14 wide, each plate is 185 wide and the write plate starts at 215.
    if (style_ == Style::inline_) {
        const double plateWidth = std::max(0.0, (w - 8 - arrowWidth - 8) / 2);
        const double fieldWidth = std::max(0.0, plateWidth - 8 - 6 - counterWidth - 8);
        heardPlate_->setGeometry(0, 0, static_cast<int>(plateWidth), h);
        const double writePlateX = plateWidth + 8 + arrowWidth + 8;
        // The write plate takes the remainder of the width, so the truncation of the first plate
        // leaves no gap at the right edge.
        writePlate_->setGeometry(static_cast<int>(writePlateX), 0, static_cast<int>(w - writePlateX), h);
        place(heardField, 8, fieldWidth, fieldHeight);
        place(heardCounter, 8 + fieldWidth + 6, counterWidth, counterHeight);
        place(arrow, plateWidth + 8, arrowWidth, h);
        place(writeField, writePlateX + 8, fieldWidth, fieldHeight);
        place(writeCounter, writePlateX + 8 + fieldWidth + 6, counterWidth, counterHeight);
        return;
    }
    // Both fields share the width left after two insets, two counters with their 6 gaps, and the
    // arrow with its 8 gaps. With w = 360, inset 15, counters 40 and arrow 14: (360 − 30 − 92 −
    // 30) / 2 = 104 per field.
    const double inset = m.sideInset;
    const double fieldWidth = std::max(0.0, (w - 2 * inset - 2 * (6 + counterWidth) - 8 - arrowWidth - 8) / 2);
    double x = inset;
    place(heardField, x, fieldWidth, fieldHeight);
    x += fieldWidth + 6;
    place(heardCounter, x, counterWidth, counterHeight);
    x += counterWidth + 8;
    place(arrow, x, arrowWidth, h);
    x += arrowWidth + 8;
    place(writeField, x, fieldWidth, fieldHeight);
    x += fieldWidth + 6;
    place(writeCounter, x, counterWidth, counterHeight);
}

// Prefers 360 wide and accepts down to 120; the height is always the style's fixed height.
QSize ReplacementPairField::sizeHint() const { return {360, metricsOf(style_).height}; }
QSize ReplacementPairField::minimumSizeHint() const { return {120, metricsOf(style_).height}; }

}  // namespace zeduv
