#include "platform/desktop/Clipboard.h"

#include "platform/desktop/SelectionReader.h"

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

QClipboard::Mode modeOf(Selection selection) {
    return selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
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

ClipboardSnapshot save(Selection selection) {
    QClipboard* c = clipboard();
    if (!c) return {};
    const QClipboard::Mode mode = modeOf(selection);
    ClipboardItem item;
    const bool ours = selection == Selection::clipboard ? c->ownsClipboard() : c->ownsSelection();
    if (ours || QGuiApplication::platformName() != QStringLiteral("xcb")) {
        // Our own item (or no X11): read in this process, nothing to wait for.
        const QMimeData* mime = c->mimeData(mode);
        if (!mime) return {};
        for (const QString& format : mime->formats()) {
            const QByteArray bytes = mime->data(format);
            if (bytes.isEmpty()) continue;
            item[format.toStdString()] = ClipboardData(bytes.begin(), bytes.end());
        }
    } else {
        auto read = SelectionReader::read(selection == Selection::clipboard ? "CLIPBOARD" : "PRIMARY");
        if (!read) return {};
        for (auto& [format, data] : *read) item[format] = std::move(data);
    }
    if (item.empty()) return {};
    return {item};
}

void restore(const ClipboardSnapshot& snapshot, Selection selection) {
    QClipboard* c = clipboard();
    if (!c) return;
    const QClipboard::Mode mode = modeOf(selection);
    if (snapshot.empty()) {
        c->clear(mode);
        return;
    }
    auto* mime = new QMimeData();
    for (const ClipboardItem& item : snapshot)
        for (const auto& [format, data] : item) {
            const QString f = QString::fromStdString(format);
            if (mime->hasFormat(f)) continue;
            mime->setData(f, QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
        }
    c->setMimeData(mime, mode);
}

std::uint64_t changeCount() {
    clipboard();
    return changes;
}

bool writeLazyText(std::function<std::string()> serve, Selection selection) {
    QClipboard* c = clipboard();
    if (!c) return false;
    if (selection == Selection::primary && !c->supportsSelection()) return false;
    c->setMimeData(new LazyTextMimeData(std::move(serve)), modeOf(selection));
    return true;
}

bool setText(const std::string& text) {
    QClipboard* c = clipboard();
    if (!c) return false;
    c->setText(QString::fromStdString(text), QClipboard::Clipboard);
    return true;
}

}  // namespace platform::desktop::Clipboard
