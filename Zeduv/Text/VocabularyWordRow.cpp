/*
 * Builds the three kinds of row in the vocabulary words card: a word with its cost and a delete
 * cross, a "not sent" divider, and a "show all" row. Each constructor creates its labels and
 * buttons as children and sets their fonts and colours. No row uses a Qt layout: each places its
 * children by hand from its own size, again on every resize. A word row keeps the store position
 * it was built with and hands it to `onDelete` when its cross is clicked.
 */
#include "Zeduv/Text/VocabularyWordRow.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "kit/VocabularyBudget.h"

#include <cmath>

namespace zeduv {

VocabularyWordRow::VocabularyWordRow(const QString& word, int position, bool inUse, QWidget* parent)
    : QWidget(parent),
      wordLabel(new KitLabel(word, this)),
      costLabel(new KitLabel(QString::number(kit::VocabularyBudget::cost(word.toStdString())), this)),
      deleteButton(new BorderlessButton("xmark", 10, SymbolImage::Weight::semibold, QSize(20, 20), this)),
      position_(position),
      inUse_(inUse) {
    setFixedHeight(rowHeight);
    QFont wordFont = VLFont::system(13, QFont::Normal);
    // A word that is no longer sent is struck through and drawn in the tertiary colour instead of
    // the primary one.
    wordFont.setStrikeOut(!inUse);
    wordLabel->setFont(wordFont);
    wordLabel->setColor(inUse ? VLColor::textPrimary() : VLColor::textTertiary());
    costLabel->setFont(VLFont::tabular(VLFont::system(10.5, QFont::Normal)));
    costLabel->setColor(VLColor::textTertiary());
    costLabel->setElideMode(Qt::ElideNone);
    deleteButton->setTint(VLColor::textTertiary());
    deleteButton->setAccessibleName(Lq("vocabulary.deleteWord"));
    deleteButton->setProperty("tag", position);
    // The handler is copied before the call, so it still runs if it reassigns `onDelete`; with no
    // handler set, a click does nothing.
    QObject::connect(deleteButton, &QAbstractButton::clicked, this, [this] {
        if (auto callback = onDelete) callback(position_);
    });
    // Laid out once here so the children already have a geometry before the first resize event.
    layoutContents();
}

void VocabularyWordRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

// Places the children from right to left: the cross 14 px from the right edge, the cost 10 px left
// of the cross, the word from x = 14 up to 8 px before the cost. Example: width 300, cross 20 wide
// and cost 18 wide give delX 266, costX 238 and a word at most 216 px wide.
void VocabularyWordRow::layoutContents() {
    const int h = height();
    const int del = deleteButton->width();
    const int delX = width() - 14 - del;
    deleteButton->move(delX, (h - deleteButton->height()) / 2);
    const int costWidth = costLabel->sizeHint().width();
    const int costX = delX - 10 - costWidth;
    const int lineHeight = costLabel->sizeHint().height();
    costLabel->setGeometry(costX, (h - lineHeight) / 2, costWidth, lineHeight);
    const int wordHeight = wordLabel->sizeHint().height();
    // A long word is clipped to the room left; std::max keeps that width at zero rather than
    // negative on a very narrow row.
    const int wordWidth = std::min(wordLabel->sizeHint().width(), std::max(0, costX - 8 - 14));
    wordLabel->setGeometry(14, (h - wordHeight) / 2, wordWidth, wordHeight);
}

VocabularyDividerRow::VocabularyDividerRow(const QString& text, QWidget* parent)
    : QWidget(parent), label(new KitLabel(text.toUpper(), this)) {
    setFixedHeight(26);
    label->setFont(VLFont::system(9.5, QFont::Bold));
    label->setColor(VLColor::warning());
}

void VocabularyDividerRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int lh = label->sizeHint().height();
    // The label sits on the row's bottom, 6 px above it, inset 14 px on each side (28 in all).
    label->setGeometry(14, height() - 6 - lh, std::max(0, width() - 28), lh);
}

// With `notSent` at 0 or below the count label is empty, so only the button shows.
VocabularyShowAllRow::VocabularyShowAllRow(int total, int notSent, QWidget* parent)
    : QWidget(parent),
      button(new BorderlessButton(Lq("vocabulary.showAll", {std::to_string(total)}), this)),
      countLabel(new KitLabel(notSent >= 1 ? Lq("vocabulary.notSentCount", {std::to_string(notSent)}) : QString(), this)) {
    setFixedHeight(36);
    button->setFont(VLFont::system(11.5, QFont::DemiBold));
    button->setTint(VLColor::accentSoft());
    countLabel->setFont(VLFont::system(11, QFont::Normal));
    countLabel->setColor(VLColor::textTertiary());
}

void VocabularyShowAllRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize b = button->sizeHint();
    button->setGeometry(10, (height() - b.height()) / 2, b.width(), b.height());
    // The count starts 6 px after the button, which keeps its natural width.
    const int x = 10 + b.width() + 6;
    const int lh = countLabel->sizeHint().height();
    countLabel->setGeometry(x, (height() - lh) / 2, std::max(0, width() - 14 - x), lh);
}

}  // namespace zeduv
