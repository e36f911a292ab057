/*
 * Reports the text on Return and paints it in a colour that follows the current appearance.
 */
#include "Zeduv/Settings/CommitTextField.h"

#include "Zeduv/Interface/VLColor.h"

namespace zeduv {

CommitTextField::CommitTextField(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), textColor(VLColor::textPrimary()) {
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // onCommit is copied before the call, so a handler may replace it while running.
        if (auto commit = onCommit) commit(this->text());
    });
}

void CommitTextField::paintEvent(QPaintEvent* event) {
    const QColor ink = textColor.resolve(this);
    // The colour is resolved on every paint so an appearance change is followed; the palette is
    // only replaced when the colour differs.
    if (palette().color(QPalette::Text) != ink) {
        QPalette p = palette();
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
    QLineEdit::paintEvent(event);
}

}  // namespace zeduv
