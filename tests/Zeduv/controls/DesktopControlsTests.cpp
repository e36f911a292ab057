// The drop-down's menu and the pill field's margin click on a real X display: Xvfb with
// openbox, clicks and keys from xdotool. Each test runs in a process of its own (as CTest
// runs them) and is skipped when the desktop cannot start.
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/VLSelect.h"
#include "support/QtApp.h"

#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

class DesktopControls : public testsupport::DesktopTest {
protected:
    bool start() { return startDesktop(); }
    bool click(QPoint global) { return xdotoolClick(global); }

    // A window at a place of its own, shown and ready.
    bool showWindow(QWidget& window, QRect geometry) {
        window.setGeometry(geometry);
        window.show();
        return pumpUntil([&] { return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed(); });
    }
};

TEST_F(DesktopControls, SelectMenuOpensBelowLeftAlignedAndAtLeastAsWide) {
    if (!start()) GTEST_SKIP() << skipReason;
    QWidget window;
    auto* select = new VLSelect({"Default microphone", "USB headset", "Tom & Jerry's mic"}, VLSelect::Size::field, &window);
    select->setGeometry(20, 20, 260, 38);
    ASSERT_TRUE(showWindow(window, QRect(200, 200, 300, 120)));
    pumpUntil([] { return false; }, 200ms);  // the window manager places the window

    ASSERT_TRUE(click(select->mapToGlobal(select->rect().center())));
    ASSERT_TRUE(pumpUntil([&] { return select->openMenu() && select->openMenu()->isVisible(); }));
    QMenu* menu = select->openMenu();
    pumpUntil([&] { return menu->geometry().isValid(); }, 2000ms);
    const QPoint anchor = select->mapToGlobal(QPoint(0, select->height()));
    EXPECT_EQ(menu->geometry().top(), anchor.y() + 4);
    EXPECT_EQ(menu->geometry().left(), anchor.x());
    EXPECT_GE(menu->geometry().width(), select->width());

    // Picking the third item takes it.
    QAction* third = menu->actions().at(2);
    ASSERT_TRUE(click(menu->mapToGlobal(menu->actionGeometry(third).center())));
    ASSERT_TRUE(pumpUntil([&] { return select->selectedIndex() == 2; }));
    EXPECT_EQ(select->selectedTitle(), QStringLiteral("Tom & Jerry's mic"));
}

TEST_F(DesktopControls, AMarginClickInAnInactiveWindowFocusesThePillAndTypingArrives) {
    if (!start()) GTEST_SKIP() << skipReason;
    QWidget other;
    auto* elsewhere = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(elsewhere);
    ASSERT_TRUE(showWindow(other, QRect(40, 40, 300, 80)));

    // The pill's window, where another field holds the focus.
    QWidget window;
    auto* pill = new VLPillField("Add a word", std::nullopt, &window);
    pill->setGeometry(20, 20, 260, 32);
    auto* neighbour = new QLineEdit(&window);
    neighbour->setGeometry(20, 60, 260, 24);
    ASSERT_TRUE(showWindow(window, QRect(420, 300, 300, 100)));
    neighbour->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return !pill->isFocused(); }));

    // The other window is the active one.
    ASSERT_TRUE(click(elsewhere->mapToGlobal(elsewhere->rect().center())));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == elsewhere && other.isActiveWindow(); }));

    QList<bool> focus;
    pill->onFocusChange = [&](bool f) { focus << f; };
    ASSERT_TRUE(click(pill->mapToGlobal(QPoint(5, 16))));  // left of the text
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow() && pill->textField->hasFocus(); }));
    EXPECT_TRUE(pill->isFocused());
    EXPECT_EQ(focus, QList<bool>{true});

    ASSERT_TRUE(xdotool({"type", "--delay", "20", "hi"}));
    ASSERT_TRUE(pumpUntil([&] { return pill->textField->text() == QStringLiteral("hi"); }))
        << pill->textField->text().toStdString();
    EXPECT_TRUE(elsewhere->text().isEmpty());
    EXPECT_TRUE(neighbour->text().isEmpty());
}

}  // namespace
