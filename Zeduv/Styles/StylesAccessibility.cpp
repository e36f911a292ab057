/*
 * Registers one Qt accessibility factory that makes StyleSidebarRow, EmojiTileButton and
 * ClearBadgeView accessible buttons. Their Name, optional Value and press action are read from the
 * widget through closures each time. Any other class gets null back, so Qt falls back to its
 * default interfaces.
 */
#include "Zeduv/Styles/StylesAccessibility.h"

#include "Zeduv/Styles/ClearBadgeView.h"
#include "Zeduv/Styles/EmojiTileButton.h"
#include "Zeduv/Styles/StyleSidebarRow.h"

#include <QAccessibleWidget>

#include <functional>
#include <mutex>

namespace zeduv {

namespace {

class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, std::function<QString()> name, std::function<QString()> value,
                        std::function<void()> press)
        : QAccessibleWidget(widget, QAccessible::Button), name_(std::move(name)), value_(std::move(value)),
          press_(std::move(press)) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return name_();
        // Only the emoji tile supplies a value closure; the others fall through to the base text.
        if (t == QAccessible::Value && value_) return value_();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // A press on a disabled widget is ignored.
        if (action == pressAction() && widget()->isEnabled()) press_();
    }

private:
    std::function<QString()> name_;
    std::function<QString()> value_;
    std::function<void()> press_;
};

// Matches on the namespaced class name string, so each literal must equal the class's full
// qualified name.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("zeduv::StyleSidebarRow")) {
        auto* row = static_cast<StyleSidebarRow*>(object);
        return new PressableAccessible(
            row, [row] { return QString::fromStdString(row->style().name); }, nullptr, [row] { row->press(); });
    }
    if (className == QLatin1String("zeduv::EmojiTileButton")) {
        auto* tile = static_cast<EmojiTileButton*>(object);
        return new PressableAccessible(
            tile, [tile] { return tile->accessibleName(); },
            [tile] { return QString::fromStdString(tile->emoji().value_or(std::string())); },
            [tile] { tile->press(); });
    }
    if (className == QLatin1String("zeduv::ClearBadgeView")) {
        auto* badge = static_cast<ClearBadgeView*>(object);
        return new PressableAccessible(
            badge, [badge] { return badge->accessibleName(); }, nullptr, [badge] { badge->press(); });
    }
    return nullptr;
}

}  // namespace

void installStylesAccessibility() {
    static std::once_flag once;
    // call_once keeps it to one installation, however many rows and tiles call this.
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

}  // namespace zeduv
