/*
 * Counts and cuts text at grapheme boundaries with QTextBoundaryFinder, so a cluster made of
 * several UTF-16 units counts once and is never split.
 */
#include "Zeduv/Lexicon/Graphemes.h"

#include <QTextBoundaryFinder>

namespace zeduv::Graphemes {

int count(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() != -1) ++n;
    return n;
}

QString left(const QString& text, int n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype at = 0;
    while (clusters < n) {
        const qsizetype next = finder.toNextBoundary();
        // If the text runs out before n clusters, the whole text is returned.
        if (next == -1) return text;
        at = next;
        ++clusters;
    }
    return text.left(at);
}

}  // namespace zeduv::Graphemes
