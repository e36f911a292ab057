/*
 * Turns the styled pieces of kit::WordDiff into one QString plus a format range per piece.
 * attributedString shows the formatted text with changed words on a translucent highlight.
 * attributedOriginal shows the raw text with removed words struck out in another colour.
 */
#include "Zeduv/History/WordDiff.h"

#include "kit/WordDiff.h"

namespace zeduv::WordDiff {

namespace {

struct Formats {
    QTextCharFormat base, highlight, removed;
};

// Each range starts at the text's current length in QString units, so the ranges line up with the
// concatenated QString even when the UTF-8 source has a different byte length.
FormattedText build(const kit::WordDiff::Styled& pieces, const Formats& formats) {
    FormattedText out;
    for (const auto& piece : pieces) {
        const QString text = QString::fromStdString(piece.text);
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(out.text.size());
        range.length = static_cast<int>(text.size());
        switch (piece.style) {
            case kit::WordDiff::Style::base: range.format = formats.base; break;
            case kit::WordDiff::Style::highlight: range.format = formats.highlight; break;
            // A style without its own format, such as removed in attributedString, keeps a
            // default-constructed format.
            case kit::WordDiff::Style::removed: range.format = formats.removed; break;
        }
        out.text += text;
        out.formats.push_back(range);
    }
    return out;
}

QTextCharFormat plain(const QFont& font, const QColor& color) {
    QTextCharFormat f;
    f.setFont(font);
    f.setForeground(color);
    return f;
}

}  // namespace

QColor highlightBackground() {
    QColor c = QColor::fromRgbF(167 / 255.0f, 108 / 255.0f, 1.0f);
    c.setAlphaF(0.3f);
    return c;
}

FormattedText attributedString(std::string_view raw, std::string_view formatted, const QFont& baseFont,
                            const QColor& baseColor) {
    Formats f;
    f.base = plain(baseFont, baseColor);
    // White on the violet wash reads on the dark card; on the light card white letters vanish
    // into the wash, so they keep the card's own (dark) text colour there.
    f.highlight = plain(baseFont, baseColor.lightnessF() >= 0.5f ? QColor(Qt::white) : baseColor);
    f.highlight.setBackground(highlightBackground());
    return build(kit::WordDiff::highlighted(raw, formatted), f);
}

FormattedText attributedOriginal(std::string_view raw, std::string_view formatted, const QFont& baseFont,
                              const QColor& baseColor, const QColor& removedColor) {
    Formats f;
    f.base = plain(baseFont, baseColor);
    f.removed = plain(baseFont, removedColor);
    // Removed words carry both the removal colour and a strike-through, so they remain distinct
    // when colour alone is hard to tell apart.
    f.removed.setFontStrikeOut(true);
    return build(kit::WordDiff::struckOriginal(raw, formatted), f);
}

}  // namespace zeduv::WordDiff
