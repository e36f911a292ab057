/*
 * Draws a settings row with a radio circle, an eliding title and an optional favourite star, and
 * reports clicks with the row's id through the onSelect and onFavorite callbacks. The hover state
 * lives in the row and is pushed into the circle at each row paint. A scroll moves rows under a
 * still pointer without enter or leave events. So the row connects to the vertical scroll bar of
 * its nearest QScrollArea and, at each scroll, rechecks the pointer position given by
 * pointerSource(). card() sets which corners the background rounds.
 */
#include "Zeduv/Interface/ChromaRadioRow.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace zeduv {

namespace {

// The favourite star: a symbol tinted at paint (pin when favourite, tertiary otherwise).
class FavoriteStar : public QAbstractButton {
public:
    FavoriteStar(bool favorite, QWidget* parent) : QAbstractButton(parent), favorite_(favorite) {
        // The glyph is chosen once at construction, and favorite_ is never changed afterwards, so
        // another state needs another star.
        image_ = SymbolImage::image(favorite ? "star.fill" : "star", 12, SymbolImage::Weight::semibold);
        setAccessibleDescription(QStringLiteral("Favorite"));
        setFixedSize(22, 22);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A symbol that failed to load draws nothing.
        if (!image_ || image_->isNull()) return;
        QPainter p(this);
        const QColor tint = (favorite_ ? VLColor::pin() : VLColor::textTertiary()).resolve(this);
        // The tint is resolved at each paint, so it follows the appearance; the 12×12 glyph is
        // centred in the 22×22 button.
        GlyphMask::paint(p, QRectF((width() - 12) / 2.0, (height() - 12) / 2.0, 12, 12), *image_, tint);
    }

private:
    bool favorite_;
    std::shared_ptr<const QImage> image_;
};

}  // namespace

RadioCircle::RadioCircle(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    // Mouse events pass through to the row, so a click on the circle selects it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(VLColor::accent().resolve(this));
        p.drawEllipse(QRectF(0, 0, w, w));
        // The check, given y up: flip into the view's y-down coordinates.
        QPainterPath check;
        // For example, with w = 16 the first point is (4.48, 8.32).
        check.moveTo(0.28 * w, w - 0.48 * w);
        check.lineTo(0.44 * w, w - 0.32 * w);
        check.lineTo(0.72 * w, w - 0.66 * w);
        QPen pen(VLColor::onAccent().resolve(this), 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
        return;
    }
    // When unselected, a 2-pixel ring, lighter while hovered.
    p.setPen(QPen(hexColor(hovering ? "#7d76a8" : "#4a4380"), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, w - 2, w - 2));  // a layer border lies inside the bounds
}

ChromaRadioRow::ChromaRadioRow(QString id, const QString& title, bool selected, bool showFavorite, bool favorite,
                               QWidget* parent)
    : QWidget(parent), id_(std::move(id)), selected_(selected), corners_(RowCorner::all), circle_(new RadioCircle(this)),
      label_(new KitLabel(title, this)) {
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_->setFont(VLFont::system(12.5, selected ? QFont::DemiBold : QFont::Normal));
    label_->setColor(selected ? VLColor::textPrimary() : VLColor::textSecondary());
    label_->setElideMode(Qt::ElideRight);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (showFavorite) {
        star_ = new FavoriteStar(favorite, this);
        // The callback is copied before the call, so the owner may replace it or drop the row from
        // inside it.
        QObject::connect(star_, &QAbstractButton::clicked, this, [this] {
            if (auto callback = onFavorite) callback(id_);
        });
    }
    circle_->selected = selected;
}

std::function<QPoint()>& ChromaRadioRow::pointerSource() {
    // A function-local static that reads the global cursor. Returned by reference, so the source
    // can be replaced.
    static std::function<QPoint()> source = [] { return QCursor::pos(); };
    return source;
}

void ChromaRadioRow::setRowCorners(RowCorners corners, double radius) {
    corners_ = corners;
    radius_ = radius;
    update();
}

QColor ChromaRadioRow::backgroundColor() const {
    // Selected rows show the raised surface, or the selected-hover colour under the pointer.
    // Unselected rows are transparent unless hovered.
    if (selected_) return (hovering_ ? VLColor::listRowSelectedHover() : VLColor::surfaceRaised()).resolve(this);
    return hovering_ ? VLColor::listRowHover().resolve(this) : QColor(Qt::transparent);
}

void ChromaRadioRow::resizeEvent(QResizeEvent*) {
    const int h = height();
    // The circle sits 14 from the left, vertically centred. The label starts 10 past the circle's
    // right edge: 14 + 16 + 10 = 40.
    circle_->move(14, (h - 16) / 2);
    int right = width() - 8;
    if (star_) {
        // The star sits 14 from the right edge. The label's limit is 8 left of the star, or 8 from
        // the row's edge without one.
        star_->move(width() - 14 - star_->width(), (h - star_->height()) / 2);
        right = star_->x() - 8;
    }
    const int labelHeight = label_->sizeHint().height();
    const int left = circle_->geometry().right() + 1 + 10;
    // The label takes its natural width, capped by the space between left and right and never
    // below zero.
    label_->setGeometry(left, (h - labelHeight) / 2, std::max(0, std::min(label_->sizeHint().width(), right - left)),
                        labelHeight);
}

void ChromaRadioRow::paintEvent(QPaintEvent*) {
    // Hover reaches the circle only here; its update() schedules a separate paint of the circle.
    circle_->hovering = hovering_;
    circle_->update();
    const QColor background = backgroundColor();
    // A fully transparent background skips painting altogether.
    if (background.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = rect();
    // The radius is capped at half the height: a 38-high row keeps 14, while middle rows with
    // radius 0 fill a plain rectangle.
    const double r = std::min(radius_, b.height() / 2);
    QPainterPath path;
    path.addRoundedRect(b, r, r);
    if (r > 0) {
        if (!(corners_ & RowCorner::topLeft)) path.addRect(QRectF(b.left(), b.top(), r, r));
        if (!(corners_ & RowCorner::topRight)) path.addRect(QRectF(b.right() - r, b.top(), r, r));
        if (!(corners_ & RowCorner::bottomLeft)) path.addRect(QRectF(b.left(), b.bottom() - r, r, r));
        if (!(corners_ & RowCorner::bottomRight)) path.addRect(QRectF(b.right() - r, b.bottom() - r, r, r));
    }
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path, background);
}

void ChromaRadioRow::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    update();
}

void ChromaRadioRow::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void ChromaRadioRow::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ChromaRadioRow::mousePressEvent(QMouseEvent* event) {
    // Accepted so the press does not propagate to the card or the scroll area.
    event->accept();
    // Copied first: the owner may rebuild its list, and so drop this row, from here.
    if (auto callback = onSelect) callback(id_);
}

bool ChromaRadioRow::event(QEvent* e) {
    // Re-resolved on reparenting and on show, since the enclosing scroll area may have changed.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) watchScrolling();
    return QWidget::event(e);
}

void ChromaRadioRow::watchScrolling() {
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
    // The same bar keeps its connection, so it is never connected twice.
    if (bar == watched_) return;
    // The old connection is dropped first, so at most one scroll bar drives the row.
    QObject::disconnect(watch_);
    watched_ = bar;
    if (bar) watch_ = QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { scrollHoverSync(); });
}

void ChromaRadioRow::scrollHoverSync() {
    // Rows that are hidden or not in a window ignore scrolling.
    if (!window() || !isVisible()) return;
    const QPoint local = mapFromGlobal(pointerSource()());
    // For example, when a scroll carries the row out from under the pointer, contains() is false
    // and the hover clears.
    setHovering(rect().contains(local));
}

}  // namespace zeduv
