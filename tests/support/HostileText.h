#pragma once
// Names a user may type that a view must show as typed: markup, an image that would load a
// local file, "&", right-to-left text, emoji and one 300-character word; and what Qt shows
// for a tooltip or a label's text, with the resources it tried to load on the way.
#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <vector>

namespace testsupport {

inline std::vector<QString> hostileNames() {
    return {
        QStringLiteral("<b>Boss</b> <i>notes</i>"),
        QStringLiteral("<img src=\"/etc/hostname\"> <a href=\"file:///etc/passwd\">link</a>"),
        QStringLiteral("Tom & Jerry &amp; &lt;co&gt;"),
        QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u202Eevil"),
        QString::fromUtf8("Plans \U0001F680\U0001F469\u200D\U0001F4BB \u2728"),
        QString(300, QLatin1Char('W')),
    };
}

// What a text of unknown format shows: Qt reads it as rich text when it looks like markup
// (tooltips, message box texts, labels left on AutoText).
struct ShownText {
    QString text;
    int loads = 0;  // resources the rich text asked for (images, style sheets)
};

class WatchedDocument : public QTextDocument {
public:
    int loads = 0;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        ++loads;
        return QTextDocument::loadResource(type, name);
    }
};

inline ShownText shownAsQtShowsIt(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return {text, 0};
    WatchedDocument doc;
    doc.setHtml(text);
    doc.setTextWidth(400);
    (void)doc.size();  // lays it out: images load here
    QString plain = doc.toPlainText();
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain.replace(QChar::Nbsp, QLatin1Char(' '));
    return {plain, doc.loads};
}

inline ShownText shownBy(const QLabel& label) { return shownAsQtShowsIt(label.text(), label.textFormat()); }

}  // namespace testsupport
