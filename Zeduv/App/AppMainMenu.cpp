/*
 * Holds one fixed table of File and Edit commands, each with a menu name, a title, an optional key
 * sequence and an action name, and uses it in two ways. `build()` turns the table into a menu bar
 * whose actions call `perform`. `install()` adds an application-wide event filter that matches key
 * presses against the same table. `perform` closes the active window for "close"; for any other
 * name, it calls the focused widget's method of that name through the meta-object system.
 */
#include "Zeduv/App/AppMainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace zeduv {
namespace {

// Actions are compared by text, not by pointer. When no widget has focus, nothing happens. A name
// the widget has no method for only makes `invokeMethod` return false, which is ignored.
void perform(const char* action) {
    if (QString(action) == "close") {
        if (QWidget* w = QApplication::activeWindow()) w->close();
        return;
    }
    if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, action);
}

// Routes the shortcuts that no focused widget took to the menu's actions.
class ShortcutFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application-level filter sees events for every object, so everything except key
        // presses sent to widgets passes through untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The combination carries the modifiers, so Ctrl+Shift+Z matches only Redo, never Undo.
        QKeySequence pressed(key->keyCombination());
        for (const auto& item : AppMainMenu::items()) {
            // The separator and Delete have empty sequences and can never match a press.
            if (item.key.isEmpty() || pressed != item.key) continue;
            // Text widgets handle their own editing keys; only Close needs us.
            if (QString(item.action) != "close") return false;
            perform(item.action);
            // Returning true consumes the press, so the focused widget never also receives Ctrl+W.
            return true;
        }
        return false;
    }
};

}  // namespace

const std::vector<AppMainMenu::Item>& AppMainMenu::items() {
    // Built once, on the first call. The action pointers refer to string literals, so they stay
    // valid for the whole run, which is why `build` can capture them in its lambdas.
    static const std::vector<Item> list = {
        {"File", "Close", QKeySequence(Qt::CTRL | Qt::Key_W), "close"},
        {"Edit", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo"},
        {"Edit", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo"},
        {"Edit", "", QKeySequence(), nullptr},
        {"Edit", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), "cut"},
        {"Edit", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {"Edit", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "paste"},
        {"Edit", "Delete", QKeySequence(), "del"},
        {"Edit", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll"},
    };
    return list;
}

QMenuBar* AppMainMenu::build() {
    auto* bar = new QMenuBar;
    QMenu* file = bar->addMenu("File");
    QMenu* edit = bar->addMenu("Edit");
    for (const auto& item : items()) {
        // Every menu name other than "File" lands in Edit.
        QMenu* menu = item.menu == "File" ? file : edit;
        // An empty title marks a separator; its null action never reaches `perform`.
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(item.title);
        a->setShortcut(item.key);
        const char* action = item.action;
        QObject::connect(a, &QAction::triggered, [action] { perform(action); });
    }
    return bar;
}

void AppMainMenu::install(QApplication& app) { app.installEventFilter(new ShortcutFilter(&app)); }

}  // namespace zeduv
