#pragma once
// The styled texts a history card shows when it compares an entry's raw transcript with its
// final text: plain text plus character-format ranges (QTextLayout), never markup. The
// comparison itself is kit::WordDiff; this adds the fonts and colours.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <string_view>

namespace zeduv {

struct FormattedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;  // cover the text in order, UTF-16 offsets
};

namespace WordDiff {

// The highlight: white text on #a76cff at alpha 0.3.
QColor highlightBackground();

// The final text with what the transcript lacks highlighted.
FormattedText attributedString(std::string_view raw, std::string_view formatted, const QFont& baseFont,
                            const QColor& baseColor);
// The raw transcript with what the final text dropped struck through in `removedColor`.
FormattedText attributedOriginal(std::string_view raw, std::string_view formatted, const QFont& baseFont,
                              const QColor& baseColor, const QColor& removedColor);

}  // namespace WordDiff
}  // namespace zeduv
