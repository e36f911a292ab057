#pragma once
// Text the user typed or chose (folder, style, device names) is shown as it stands: labels
// never read it as rich text (an <img src> would load local files) and menu titles never
// eat "&" as a mnemonic.
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>

class QAction;
class QLabel;
class QMessageBox;
class QPainter;
class QWidget;

namespace zeduv::PlainText {

// Sets the label to plain text (call once; setText keeps it so).
void makePlain(QLabel* label);
// A new label showing `text` as plain text.
QLabel* label(const QString& text, QWidget* parent = nullptr);
// A menu or action title that shows every "&" ("Tom & Jerry" → "Tom && Jerry").
QString menuTitle(const QString& text);

// Tooltip text that Qt shows as `text` stands: Qt reads a tooltip that looks like markup as
// rich text, so the text goes escaped (spaces and line breaks kept). Empty stays empty.
QString toolTip(const QString& text);
void setToolTip(QWidget* widget, const QString& text);
void setToolTip(QAction* action, const QString& text);
// An alert's title and message as plain text (the message box reads its informative text
// as markup when it looks like it).
void setAlertTexts(QMessageBox& box, const QString& title, const QString& message);

// The text shortened with "…" to fit `width` pixels on one line.
QString elided(const QString& text, const QFont& font, qreal width, Qt::TextElideMode mode = Qt::ElideRight);

// The text as a QTextLayout takes it: the layout draws "\n" as nothing, so each becomes a
// line separator (one UTF-16 unit too: format ranges still fit).
QString forLayout(const QString& text);

// Wraps at word boundaries, and inside a word longer than the line (a URL, a model id):
// wrappedSize measures and drawWrapped draws the same lines.
void drawWrapped(QPainter& painter, const QRectF& frame, const QString& text, const QFont& font);

// The size of `text` wrapped at `width`: lines of `lineHeight` pixels (the font's own line
// spacing when 0), at most `maxLines` (0: all). Width is the widest line.
QSizeF wrappedSize(const QString& text, const QFont& font, qreal width, qreal lineHeight = 0, int maxLines = 0);

}  // namespace zeduv::PlainText
