#pragma once
// A plain-text editor that shows a grey hint while it is empty. The hint is drawn in the
// view's font where the first line of text would start: the text-container inset plus the
// line-fragment padding (5, as the text system's default) on the leading side.
//
// The inset is kept outside the scrolling viewport (viewport margins), so the text, the caret
// and the hint all start at the viewport's origin moved right by the padding.
#include "Zeduv/Interface/DynamicColor.h"

#include <QSizeF>
#include <QString>
#include <QTextEdit>

namespace zeduv {

class PlaceholderTextView : public QTextEdit {
public:
    static constexpr double lineFragmentPadding = 5;

    explicit PlaceholderTextView(QWidget* parent = nullptr);

    // The hint; empty at construction. (Qt's own placeholder of the editor stays unused.)
    QString placeholderText() const { return placeholder_; }
    void setPlaceholderText(const QString& text);

    // Horizontal and vertical space between the view's edges and its text; (0, 0) at first.
    QSizeF textContainerInset() const { return inset_; }
    void setTextContainerInset(QSizeF inset);

    // The colour of the typed text, resolved in the appearance the view is painted in.
    DynamicColor textColor;

    // Extra space between lines, in pixels (0 at first: the font's own spacing). Applies to
    // every paragraph now; paragraphs split off later inherit it. Call again after replacing
    // the whole text (setPlainText resets paragraph formats); the undo history is kept clear.
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double pixels);

    // Whether the hint is drawn now, and where its top-left corner is (viewport coordinates).
    bool showsPlaceholder() const;
    QPointF placeholderOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Subclasses draw over the text after the hint (editor decorations).
    virtual void paintOverText(QPainter&) {}

private:
    void applyMargins();

    QString placeholder_;
    QSizeF inset_{0, 0};
    double lineSpacing_ = 0;
};

}  // namespace zeduv
