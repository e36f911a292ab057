#include "platform/desktop/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

namespace platform::desktop::Clipboard {

namespace {
std::uint64_t changes = 0;
bool connected = false;

QClipboard* clipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    QClipboard* c = QGuiApplication::clipboard();
    if (c && !connected) {
        connected = true;
        QObject::connect(c, &QClipboard::changed, c, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) ++changes;
        });
    }
    return c;
}

// Text served on request; the data is never stored in the object.
class LazyTextMimeData : public QMimeData {
public:
    explicit LazyTextMimeData(std::function<std::string()> serve) : serve_(std::move(serve)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mime) const override { return mime == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        if (mime != QStringLiteral("text/plain") || !serve_) return {};
        return QString::fromStdString(serve_());
    }

private:
    std::function<std::string()> serve_;
};
}  // namespace

ClipboardSnapshot save() {
    QClipboard* c = clipboard();
    if (!c) return {};
    const QMimeData* mime = c->mimeData(QClipboard::Clipboard);
    if (!mime) return {};
    ClipboardItem item;
    for (const QString& format : mime->formats()) {
        const QByteArray bytes = mime->data(format);
        if (bytes.isEmpty()) continue;
        item[format.toStdString()] = ClipboardData(bytes.begin(), bytes.end());
    }
    if (item.empty()) return {};
    return {item};
}

void restore(const ClipboardSnapshot& snapshot) {
    QClipboard* c = clipboard();
    if (!c) return;
    if (snapshot.empty()) {
        c->clear(QClipboard::Clipboard);
        return;
    }
    auto* mime = new QMimeData();
    for (const ClipboardItem& item : snapshot)
        for (const auto& [format, data] : item) {
            const QString f = QString::fromStdString(format);
            if (mime->hasFormat(f)) continue;
            mime->setData(f, QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
        }
    c->setMimeData(mime, QClipboard::Clipboard);
}

std::uint64_t changeCount() {
    clipboard();
    return changes;
}

bool writeLazyText(std::function<std::string()> serve) {
    QClipboard* c = clipboard();
    if (!c) return false;
    c->setMimeData(new LazyTextMimeData(std::move(serve)), QClipboard::Clipboard);
    return true;
}

bool setText(const std::string& text) {
    QClipboard* c = clipboard();
    if (!c) return false;
    c->setText(QString::fromStdString(text), QClipboard::Clipboard);
    return true;
}

}  // namespace platform::desktop::Clipboard
