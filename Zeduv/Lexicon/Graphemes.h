#pragma once
// What a person counts as one character: a grapheme cluster (an emoji family, a letter with
// its combining marks), not a UTF-16 unit as QString::size and QLineEdit::maxLength count.
#include <QString>

namespace zeduv::Graphemes {

// The number of grapheme clusters of the text.
int count(const QString& text);
// The first `n` grapheme clusters of the text (the text itself when it has no more).
QString left(const QString& text, int n);

}  // namespace zeduv::Graphemes
