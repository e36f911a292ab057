/*
 * One settings-sidebar row, 33 px tall, holding a glyph view and a label as children. refresh() is
 * the single place that pushes the colours that depend on selection to the label, the glyph and,
 * if one exists, the shadow companion; it runs on construction, on selection, on attachShadow and
 * on appearance changes. The glyph view takes a fixed colour, so paintEvent resolves it again
 * before filling the rounded background. Enter and leave events keep the hover flag, and a press
 * calls onClick.
 */
#include "Zeduv/Interface/SidebarRowView.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/SidebarGlyphView.h"

#include <QMouseEvent>
#include <QPainter>

namespace zeduv {

namespace {
// The same radius serves the background and the shadow style, so the glow matches the shape.
constexpr double rowRadius = 11;
}

SidebarRowView::SidebarRowView(SidebarGlyph glyph, const DynamicColor& tint, const QString& title, QWidget* parent)
    : QWidget(parent), tint_(tint), glyphView_(new SidebarGlyphView(glyph, tint.dark(), this)),
      label_(new KitLabel(title, this)) {
    setFixedHeight(33);
    label_->setFont(VLFont::system(12.5, QFont::DemiBold));
    label_->setElideMode(Qt::ElideRight);
    // Presses on the title reach the row's mousePressEvent.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

void SidebarRowView::setSelected(bool selected) {
    selected_ = selected;
    refresh();
}

void SidebarRowView::attachShadow() {
    // Runs once only, and only after the row has a parent, because the companion is placed in the
    // row's parent.
    if (shadow_ || !parentWidget()) return;
    auto* companion = new ShadowCompanion(this);
    auto faded = [](QColor c) {
        c.setAlphaF(0.35f);
        return c;
    };
    // This style colour is overridden at once: refresh() gives the companion a colour pair whose
    // alpha is 0.35 when selected and 0 otherwise.
    companion->setStyle(ShadowStyle{faded(VLColor::accent().dark()), rowRadius, 7, QPointF(0, 3)});
    shadow_ = companion;
    refresh();
}

void SidebarRowView::setTitle(const QString& title) { label_->setText(title); }
QString SidebarRowView::title() const { return label_->text(); }

// Selected gives the accent; unselected and not hovered gives transparent, and paintEvent then
// fills nothing; hovered gives the raised surface at half alpha.
QColor SidebarRowView::backgroundColor() const {
    if (selected_) return VLColor::accent().resolve(this);
    if (!hovering_) return Qt::transparent;
    QColor c = VLColor::surfaceRaised().resolve(this);
    c.setAlphaF(0.5f);
    return c;
}

QColor SidebarRowView::titleColor() const {
    return (selected_ ? VLColor::onAccent() : VLColor::textSecondary()).resolve(this);
}

QColor SidebarRowView::glyphTint() const { return (selected_ ? VLColor::onAccent() : tint_).resolve(this); }

void SidebarRowView::refresh() {
    // The label takes the dynamic pair and resolves it itself; the glyph takes one resolved
    // colour.
    label_->setColor(selected_ ? VLColor::onAccent() : VLColor::textSecondary());
    glyphView_->tint = glyphTint();
    glyphView_->update();
    if (shadow_) {
        // The companion follows the row's visibility; an unselected row's glow is clear.
        auto faded = [this](QColor c) {
            c.setAlphaF(selected_ ? 0.35f : 0.0f);
            return c;
        };
        shadow_->setColor(vlDynamic(faded(VLColor::accent().dark()), faded(VLColor::accent().light())));
    }
    update();
}

void SidebarRowView::changeEvent(QEvent* event) {
    // The glyph's tint is a fixed colour: choose it again in the new appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::DynamicPropertyChange)
        refresh();
    QWidget::changeEvent(event);
}

void SidebarRowView::resizeEvent(QResizeEvent*) {
    // Vertically centred: for a height of 33, y = (33 - 16) / 2 = 8.
    glyphView_->move(10, (height() - 16) / 2);
    // 35 is the glyph inset of 10, plus the glyph width of 16, plus a gap of 9.
    const int left = 10 + 16 + 9;
    const int h = label_->sizeHint().height();
    // The label keeps 8 px free on the right; a row narrower than 43 px gives it width 0 instead
    // of a negative width.
    label_->setGeometry(left, (height() - h) / 2, std::max(0, width() - 8 - left), h);
}

void SidebarRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tint may have been resolved in another appearance: resolve again at paint.
    if (glyphView_->tint != glyphTint()) {
        glyphView_->tint = glyphTint();
        glyphView_->update();
    }
    const QRectF b = rect();
    const QColor background = backgroundColor();
    // This early return comes after the tint check, so the glyph stays correct even when no
    // background is drawn.
    if (background.alpha() == 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(b, rowRadius, rowRadius);
}

void SidebarRowView::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    // The selected look does not depend on hover; the stored state shows once deselected.
    if (!selected_) update();
    QWidget::enterEvent(event);
}

void SidebarRowView::leaveEvent(QEvent* event) {
    hovering_ = false;
    if (!selected_) update();
    QWidget::leaveEvent(event);
}

void SidebarRowView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A copy is called, so the call runs in full even if onClick is reassigned during it; an empty
    // function is skipped.
    if (auto callback = onClick) callback();
}

}  // namespace zeduv
