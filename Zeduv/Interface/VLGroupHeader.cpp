/*
 * Builds a title above an optional caption in a vertical layout, with the title's font and line
 * height chosen by level and colours taken from the palette tokens.
 */
#include "Zeduv/Interface/VLGroupHeader.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"

#include <QVBoxLayout>

namespace zeduv {

QFont VLGroupHeader::font(Level level) {
    // Registration runs first so that display can tell which display faces exist; after the first
    // call it returns at once.
    VLFont::registerFonts();
    return level == Level::screen ? VLFont::display(23, 800) : VLFont::display(15, 700);
}

// Each value is 1.35 times the font size, since 23 × 1.35 = 31.05 and 15 × 1.35 = 20.25; a size
// change in font needs the matching change here.
double VLGroupHeader::lineHeight(Level level) { return level == Level::screen ? 31.05 : 20.25; }

VLGroupHeader::VLGroupHeader(Level level, const QString& title, const QString& line, QWidget* parent)
    : QWidget(parent), level_(level), titleLabel_(new KitLabel(title)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    titleLabel_->setFont(font(level));
    titleLabel_->setColor(VLColor::textPrimary());
    titleLabel_->setWordWrap(true);
    titleLabel_->setLineHeight(lineHeight(level));
    column->addWidget(titleLabel_);
    if (!line.isEmpty()) {
        lineLabel_ = new KitLabel(line);
        lineLabel_->setFont(VLFont::system(12));
        lineLabel_->setColor(VLColor::textSecondary());
        lineLabel_->setWordWrap(true);
        // The caption wraps, but it stops at two lines and elides the rest at its right end.
        lineLabel_->setMaximumLines(2);
        lineLabel_->setLineHeight(18);
        lineLabel_->setElideMode(Qt::ElideRight);
        column->addWidget(lineLabel_);
    }
}

}  // namespace zeduv
