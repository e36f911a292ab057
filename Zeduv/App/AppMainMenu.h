#pragma once
// The application's menu commands. A tray application on Linux has no menu bar, so the
// File and Edit items become application-wide shortcuts: Ctrl+W closes the active window,
// and the editing commands go to the focused widget. Titles are fixed English words.
#include <QKeySequence>
#include <QString>

#include <vector>

class QApplication;
class QMenuBar;

namespace zeduv {

class AppMainMenu {
public:
    struct Item {
        QString menu;    // "File" or "Edit"
        QString title;   // empty for a separator
        QKeySequence key;
        const char* action;  // the focused widget's slot, or "close" for the active window
    };
    static const std::vector<Item>& items();
    // A menu bar holding the items (for windows that show one).
    static QMenuBar* build();
    // Makes the shortcuts work in every window of the application.
    static void install(QApplication& app);
};

}  // namespace zeduv
