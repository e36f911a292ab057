/*
 * Implements a QTextEdit that paints a tertiary-coloured hint over its empty document, keeps its
 * text inset as viewport margins and applies a uniform line height through block formats. Each
 * document change repaints the viewport, so the hint appears and disappears with the text.
 * paintEvent draws in three layers: the editor itself, then the hint, then whatever a subclass
 * adds in paintOverText.
 */
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLScroller.h"

#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace zeduv {

// Rich text is refused, so pasted markup arrives as plain text. The document margin is zeroed, so
// the viewport margins alone set the inset.
PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QTextEdit(parent), textColor(VLColor::textPrimary()) {
    setAcceptRichText(false);
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::NoFrame);
    VLScroller::install(this);
    applyMargins();
    // The hint comes and goes with the text.
    connect(document(), &QTextDocument::contentsChanged, viewport(), qOverload<>(&QWidget::update));
}

void PlaceholderTextView::setPlaceholderText(const QString& text) {
    placeholder_ = text;
    viewport()->update();
}

void PlaceholderTextView::setTextContainerInset(QSizeF inset) {
    inset_ = inset;
    applyMargins();
}

void PlaceholderTextView::applyMargins() {
    // The padding goes into the side margins too: an inset of (8, 4) gives margins of 13 left and
    // right and 4 top and bottom.
    const int side = static_cast<int>(std::lround(inset_.width() + lineFragmentPadding));
    const int top = static_cast<int>(std::lround(inset_.height()));
    setViewportMargins(side, top, side, top);
}

void PlaceholderTextView::setLineSpacing(double pixels) {
    lineSpacing_ = pixels;
    // Undo is switched off around the format change so it is not recorded as an undoable step,
    // then put back as it was.
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // LineDistanceHeight adds the pixels between lines rather than fixing the line height.
    format.setLineHeight(pixels, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    document()->setUndoRedoEnabled(undo);
}

bool PlaceholderTextView::showsPlaceholder() const { return document()->isEmpty() && !placeholder_.isEmpty(); }

QPointF PlaceholderTextView::placeholderOrigin() const { return {0, 0}; }

void PlaceholderTextView::paintEvent(QPaintEvent* event) {
    // The typed text follows the appearance the view is painted in.
    const QColor ink = textColor.resolve(this);
    // The palette is set only when the resolved colour differs, so a steady appearance does not
    // change it on every paint.
    if (palette().color(QPalette::Text) != ink) {
        QPalette p = palette();
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    if (showsPlaceholder()) {
        painter.setFont(font());
        painter.setPen(VLColor::textTertiary().resolve(this));
        // The hint wraps within the whole viewport, starting from its origin.
        const QRectF area(placeholderOrigin(), QSizeF(viewport()->width(), viewport()->height()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
    }
    paintOverText(painter);
}

}  // namespace zeduv
