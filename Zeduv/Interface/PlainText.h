#pragma once
// Text the user typed or chose (folder, style, device names) is shown as it stands: labels
// never read it as rich text (an <img src> would load local files) and menu titles never
// eat "&" as a mnemonic.
#include <QFont>
#include <QSizeF>
#include <QString>
#include <Qt>

class QLabel;
class QWidget;

namespace zeduv::PlainText {

// Sets the label to plain text (call once; setText keeps it so).
void makePlain(QLabel* label);
// A new label showing `text` as plain text.
QLabel* label(const QString& text, QWidget* parent = nullptr);
// A menu or action title that shows every "&" ("Tom & Jerry" → "Tom && Jerry").
QString menuTitle(const QString& text);

// The text shortened with "…" to fit `width` pixels on one line.
QString elided(const QString& text, const QFont& font, qreal width, Qt::TextElideMode mode = Qt::ElideRight);

// The size of `text` wrapped at `width`: lines of `lineHeight` pixels (the font's own line
// spacing when 0), at most `maxLines` (0: all). Width is the widest line.
QSizeF wrappedSize(const QString& text, const QFont& font, qreal width, qreal lineHeight = 0, int maxLines = 0);

}  // namespace zeduv::PlainText
