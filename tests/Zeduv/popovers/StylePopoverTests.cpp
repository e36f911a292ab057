// The orb's style picker: rows, the keyboard, the shortcuts and the missing-key path.
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Overlay/QuickAccessStylePopover.h"
#include "Zeduv/Overlay/StylePickerRowView.h"
#include "platform/core/Defaults.h"
#include "PopoverTestSupport.h"
#include "support/AnimationDriver.h"
#include "support/HostileText.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zeduv;
using Kind = kit::StylePickerRow::Kind;

namespace {

// Feeds the popover through lambdas that read the fixture's fields at call time, so a test changes
// customs, active or state and then opens or reloads. Each callback appends a short record to
// calls.
class StylePopoverTest : public PopoverTest {
protected:
    void SetUp() override {
        PopoverTest::SetUp();
        pop = std::make_unique<QuickAccessStylePopover>();

        pop->builtIns = [] {
            // Three built-ins; the none style alone has no emoji.
            return std::vector<kit::StylePickerStyle>{{"builtin.none", "None", std::nullopt},
                                                      {"builtin.polish", "Polish", "✨"},
                                                      {"builtin.email", "Email", "✉️"}};
        };
        pop->customs = [this] { return customs; };
        pop->activeStyleID = [this] { return active; };
        pop->availability = [this] { return state; };
        pop->onSelectStyle = [this](const std::string& id) { calls.push_back("select " + id); };
        pop->onCreateStyle = [this] { calls.push_back("create"); };
        pop->onUpgradeRequested = [this] { calls.push_back("upgrade"); };
    }
    void TearDown() override {
        pop.reset();
    }

    void open() {
        pop->show(anchor, screen);
        driver->advance(600);
        ASSERT_TRUE(pop->isVisible());
    }
    // Sends a key press straight to the popover and handles it synchronously, without depending on
    // which widget has focus.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(pop.get(), &e);
    }
    // Advances past any animation and drains the event queue, then counts either a started
    // dismissal or an already hidden popover as closing.
    bool closing() {
        driver->advance(600);
        QCoreApplication::processEvents();
        return pop->isDismissing() || !pop->isVisible();
    }
    int indexOf(const std::string& id) const {
        const auto& rows = pop->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id && rows[i].kind == Kind::style) return static_cast<int>(i);
        return -1;
    }

    std::vector<kit::StylePickerStyle> customs;
    std::string active = "builtin.polish";
    kit::StyleRowState state = kit::StyleRowState::enabled;
    std::unique_ptr<QuickAccessStylePopover> pop;
};

// Rows are header 0, None 1, Polish 2, Email 3, divider 4 and new 5. Up from 2 reaches 1, then
// stays there because the header cannot be highlighted. Three Downs go 2, 3, then past the divider
// to 5, and a fourth stays at 5: there is no wrap.
TEST_F(StylePopoverTest, OpensOnTheActiveRowAndTheArrowsSkipHeadersWithoutWrapping) {
    open();
    // header, None, Polish, Email, divider, new
    ASSERT_EQ(pop->rows().size(), 6u);
    const int polish = indexOf("builtin.polish");
    EXPECT_EQ(pop->highlighted(), polish);
    EXPECT_TRUE(pop->rowView(polish)->isHighlighted());
    EXPECT_TRUE(pop->rowView(polish)->showsCheck());
    EXPECT_FALSE(pop->rowView(indexOf("builtin.none"))->showsCheck());

    key(Qt::Key_Up);
    key(Qt::Key_Up);  // already on the first style row: stays
    EXPECT_EQ(pop->highlighted(), indexOf("builtin.none"));
    EXPECT_FALSE(pop->rowView(polish)->isHighlighted());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // over the divider to "new style"
    EXPECT_EQ(pop->highlighted(), 5);
    key(Qt::Key_Down);
    EXPECT_EQ(pop->highlighted(), 5);
    key(Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"create"});
    EXPECT_TRUE(closing());
}

TEST_F(StylePopoverTest, ShortcutsAreExactlyCtrlAndADigit) {
    open();
    // Ctrl+Shift+! and Ctrl+Alt+1 are ignored even though they carry Ctrl and a digit key; Ctrl+4
    // has no style to pick.
    key(Qt::Key_1, Qt::ControlModifier);  // no custom styles: consumed, nothing
    key(Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    key(Qt::Key_4, Qt::ControlModifier);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing());
    // Ctrl+0 picks the none style whatever the custom styles are.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(calls, std::vector<std::string>{"select builtin.none"});
    EXPECT_TRUE(closing());

    customs = {{"c1", "Tweets", "🐦"}, {"c2", "Notes", std::nullopt}};
    calls.clear();
    // A fresh open after closing rebuilds the rows with the two new customs; Ctrl+2 then picks the
    // second custom, c2.
    open();
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(calls, std::vector<std::string>{"select c2"});
}

TEST_F(StylePopoverTest, WithoutAKeyStylesAreDimmedAndAskForTheKey) {
    customs = {{"c1", "Tweets", "🐦"}};
    state = kit::StyleRowState::noKey;
    open();
    const int tweets = indexOf("c1");
    const int polish = indexOf("builtin.polish");
    // A dimmed custom rests at 0.45 while the none row stays at 1.0; the opacity effect on Polish
    // shows that the resting alpha is actually applied to the widget.
    EXPECT_DOUBLE_EQ(pop->rowView(tweets)->cascadeRestingAlpha(), 0.45);
    EXPECT_DOUBLE_EQ(pop->rowView(indexOf("builtin.none"))->cascadeRestingAlpha(), 1.0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pop->rowView(polish)->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->opacity(), 0.45, 1e-6);
    ASSERT_NE(pop->noKeyBadge(), nullptr);
    EXPECT_EQ(pop->rows()[0].hint.value_or(""), std::string("Ctrl+1–3"));  // the custom header keeps its hint
    EXPECT_EQ(pop->rowView(tweets)->accessibleLabel(), QString::fromStdString("Tweets, " + L("engine.badge.noKey")));

    // Every path to a dimmed style — a press on the row, Return on the highlighted row and the
    // Ctrl+digit shortcut — calls onUpgradeRequested instead of selecting the style.
    pop->rowView(tweets)->press();
    EXPECT_EQ(calls, std::vector<std::string>{"upgrade"});
    // The popover is reopened before each key so every key is judged on a freshly opened popover.
    open();
    key(Qt::Key_Return);  // on Polish, the active and dimmed row
    open();
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"upgrade", "upgrade", "upgrade"}));
    open();
    key(Qt::Key_0, Qt::ControlModifier);  // "none" is never dimmed
    EXPECT_EQ(calls.back(), "select builtin.none");
}

TEST_F(StylePopoverTest, AReloadWhileOpenKeepsItOpenOnTheActiveRow) {
    open();
    // Down moves the highlight from Polish to Email before the reload, so the check after it shows
    // the highlight follows the active style, not the old highlight.
    key(Qt::Key_Down);
    active = "builtin.email";
    customs = {{"c1", "Tweets", "🐦"}};
    pop->reload();
    // An advance of 100 is shorter than the 600 used to open; it only checks that the reload
    // started no dismissal.
    driver->advance(100);
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing());
    EXPECT_EQ(pop->highlighted(), indexOf("builtin.email"));
    // An active id that names no style: the none row is the active one.
    active = "gone";
    pop->reload();
    EXPECT_EQ(pop->highlighted(), indexOf("builtin.none"));
}

TEST_F(StylePopoverTest, RowsAreRadioButtonsValuedByWhetherTheyAreActive) {
    open();
    auto* polish = pop->rowView(indexOf("builtin.polish"));
    // The active row reports the value "1" and the others "0"; the new-style row at index 5 is a
    // plain button whose press action calls onCreateStyle, just as Return does.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(polish);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::RadioButton);
    EXPECT_EQ(a->text(QAccessible::Value), "1");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pop->rowView(indexOf("builtin.email")))->text(QAccessible::Value), "0");
    QAccessibleInterface* add = QAccessible::queryAccessibleInterface(pop->rowView(5));
    EXPECT_EQ(add->role(), QAccessible::Button);
    EXPECT_EQ(add->text(QAccessible::Name), zeduv::Lq("quickAccess.style.new"));
    add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls, std::vector<std::string>{"create"});
}

TEST_F(StylePopoverTest, CustomStyleNamesShowAsTypedInTheirTooltips) {
    // Each hostile name becomes a custom style with the id custom.N, N counting from 0, so the
    // second loop can find its row again in the same order.
    int n = 0;
    for (const QString& name : testsupport::hostileNames())
        customs.push_back({"custom." + std::to_string(n++), name.toStdString(), std::nullopt});
    open();
    n = 0;
    for (const QString& name : testsupport::hostileNames()) {
        QWidget* row = pop->rowView(indexOf("custom." + std::to_string(n++)));
        ASSERT_NE(row, nullptr);
        // Whatever the helper reads from the tooltip must equal the name as given, with its loads
        // count at zero.
        const testsupport::ShownText shown = testsupport::shownAsQtShowsIt(row->toolTip());
        EXPECT_EQ(shown.text, name);
        EXPECT_EQ(shown.loads, 0);
    }
}

TEST_F(StylePopoverTest, Renders) {
    customs = {{"c1", "Tweets", "🐦"}, {"c2", "Release notes", std::nullopt}};
    open();
    testsupport::renderPng(*pop, "overlay", "style-popover");
    // The second image is taken after reopening with no key, so the dimmed rows and the no-key
    // badge appear in it.
    state = kit::StyleRowState::noKey;
    open();
    testsupport::renderPng(*pop, "overlay", "style-popover-nokey");
}

}  // namespace
