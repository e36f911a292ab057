// The status menu panel: where it opens beside the tray icon, its rows and submenu, how it
// closes, and what it looks like.
#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Menu/ChromaMenuRow.h"
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"
#include "Zeduv/Menu/StatusTray.h"
#include "kit/StatusMenuPlacement.h"
#include "platform/core/Defaults.h"
#include "support/AnimationDriver.h"
#include "support/EnglishTexts.h"
#include "support/HostileText.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QToolTip>
#include <QtTest/qtestspontaneevent.h>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zeduv::ChromaMenuRow;
using zeduv::ChromaStatusMenuWindow;
using Placement = kit::StatusMenuPlacement;
using Rect = Placement::Rect;
using Type = ChromaMenuRow::Kind::Type;

// ---- Placement (design points, y up) ----

TEST(StatusMenuPlacement, CardFollowsTheIconAndStaysInsideTheFrame) {
    const Rect visible{0, 0, 1440, 875};
    struct Case {
        double iconX;
        double cardLeft;
    };
    // max(minX + 6, min(maxX - 286, icon.maxX - 280)), the icon 22 wide.
    for (const Case c : {Case{1300, 1042}, Case{2, 6}, Case{1430, 1154}, Case{258, 6}, Case{400, 142}}) {
        const Rect icon{c.iconX, 877, 22, 22};
        EXPECT_DOUBLE_EQ(Placement::cardLeft(icon, visible), c.cardLeft) << c.iconX;
        const auto r = Placement::place(icon, visible, 300);
        EXPECT_DOUBLE_EQ(r.frame.x + r.mainCardX, c.cardLeft);
        EXPECT_DOUBLE_EQ(r.frame.width, 516);
        // The submenu goes left of the main card where it would leave the frame on the right.
        EXPECT_EQ(r.submenuOnLeft, c.cardLeft + 280 + 6 + 210 > 1440) << c.iconX;
        EXPECT_GE(r.frame.x + r.submenuX, 0);
        EXPECT_LE(r.frame.x + r.submenuX + 210, 1440);
        EXPECT_GE(r.frame.minX(), 0);  // the panel itself fits: window managers keep it where it is put
        EXPECT_LE(r.frame.maxX(), 1440);
    }
}

TEST(StatusMenuPlacement, HangsUnderATopTrayAndStandsAboveABottomOne) {
    // Top tray: the card's top is 5 under the icon; the panel is the content plus its margins.
    const Rect top{0, 0, 1440, 875};
    auto below = Placement::place({1300, 877, 22, 22}, top, 300);
    EXPECT_FALSE(below.opensAbove);
    EXPECT_DOUBLE_EQ(below.frame.height, 320);
    EXPECT_DOUBLE_EQ(below.frame.maxY() - 10, 877 - 5);

    // Bottom tray (the usual Linux panel): above the icon, card bottom 5 over it, Quit on screen.
    const Rect bottom{0, 30, 1440, 870};
    auto above = Placement::place({1300, 4, 22, 22}, bottom, 300);
    EXPECT_TRUE(above.opensAbove);
    EXPECT_DOUBLE_EQ(above.frame.height, 320);
    EXPECT_DOUBLE_EQ(above.frame.minY() + 10, 26 + 5);
    EXPECT_GE(above.frame.minY() + 10, bottom.minY());
    EXPECT_LE(above.frame.maxY() - 10, bottom.maxY());
}

TEST(StatusMenuPlacement, IsCutToTheRoomItHasButNeverBelowTheFloorOrOffScreen) {
    const Rect visible{0, 0, 1440, 875};
    // 200 of room under the icon, 660 wanted, more room above: it opens above instead,
    // cut to the 643 there.
    auto r = Placement::place({100, 205, 22, 22}, visible, 640);
    EXPECT_TRUE(r.opensAbove);
    EXPECT_DOUBLE_EQ(r.frame.height, 875 - 227 - 5);
    EXPECT_LE(r.frame.maxY() - 10, visible.maxY());
    // A top tray on a short screen: cut to the room (min(room, needed + 20)).
    const Rect shortScreen{0, 0, 1024, 400};
    r = Placement::place({900, 402, 22, 22}, shortScreen, 640);
    EXPECT_FALSE(r.opensAbove);
    EXPECT_DOUBLE_EQ(r.frame.height, 402 - 5);
    EXPECT_GE(r.frame.minY() + 10, shortScreen.minY());
    // Hardly any room either way: the 160 floor, and still on screen.
    const Rect tiny{0, 0, 800, 150};
    r = Placement::place({700, 140, 22, 10}, tiny, 640);
    EXPECT_DOUBLE_EQ(r.frame.height, 160);
    EXPECT_GE(r.frame.minY() + 10, tiny.minY());
    EXPECT_LE(r.frame.maxY() - 10, tiny.maxY());
}

TEST(StatusMenuPlacement, SubmenuTopLinesUpWithTheStyleRowWithinTheMargins) {
    // min(max(H - 10 - h, 10), r + 10)
    EXPECT_DOUBLE_EQ(Placement::submenuTop(400, 200, 51), 61);  // lined up with the style row
    EXPECT_DOUBLE_EQ(Placement::submenuTop(250, 200, 51), 40);  // pulled up to end above the margin
    EXPECT_DOUBLE_EQ(Placement::submenuTop(160, 200, 51), 10);  // never above the top margin
    EXPECT_DOUBLE_EQ(Placement::submenuTop(400, 200, 0), 10);   // no style row
}

// ---- Rows ----

struct RowTest : ::testing::Test {
    void SetUp() override { testsupport::offscreenApp(); }
};

TEST_F(RowTest, BackgroundsFollowKindHoverAndAccent) {
    const QColor accent = zeduv::hexColor("#a76cff");
    ChromaMenuRow active(ChromaMenuRow::Kind::style("Polish", true));
    active.pointerEntered();
    EXPECT_EQ(active.backgroundColor(), accent);  // the accent wins over the hover

    ChromaMenuRow style(ChromaMenuRow::Kind::style("Notes", false));
    EXPECT_EQ(style.backgroundColor().alpha(), 0);
    style.pointerEntered();
    EXPECT_EQ(style.backgroundColor().rgb(), zeduv::hexColor("#332e5e").rgb());
    EXPECT_NEAR(style.backgroundColor().alphaF(), 0.7, 0.01);
    style.pointerLeft();
    EXPECT_EQ(style.backgroundColor().alpha(), 0);

    for (auto kind : {ChromaMenuRow::Kind::status(Qt::green, "Ready"), ChromaMenuRow::Kind::hints({"a", "b"}),
                      ChromaMenuRow::Kind::header("BUILT-IN")}) {
        ChromaMenuRow row(kind);
        row.pointerEntered();
        EXPECT_EQ(row.backgroundColor().alpha(), 0);
    }

    // The open submenu's row keeps its fill and dark title after the pointer leaves.
    ChromaMenuRow disclosure(ChromaMenuRow::Kind::disclosure("AI Style: Polish", true));
    disclosure.pointerEntered();
    disclosure.setAccentFilled(true);
    disclosure.pointerLeft();
    EXPECT_EQ(disclosure.backgroundColor(), accent);
    EXPECT_EQ(disclosure.titleColor(), zeduv::hexColor("#1b0d33"));
    EXPECT_EQ(disclosure.arrowColor(), zeduv::hexColor("#1b0d33"));
    disclosure.setAccentFilled(false);
    EXPECT_EQ(disclosure.titleColor(), zeduv::hexColor("#e9e4ff"));
    EXPECT_EQ(disclosure.arrowColor(), zeduv::hexColor("#7d76a8"));
}

TEST_F(RowTest, HeightsTruncationAndClicks) {
    struct Case {
        ChromaMenuRow::Kind kind;
        int height;
    };
    for (const Case& c : {Case{ChromaMenuRow::Kind::status(Qt::green, "x"), 32}, Case{ChromaMenuRow::Kind::disclosure("x", true), 30},
                          Case{ChromaMenuRow::Kind::action("x", "Ctrl+Q"), 30}, Case{ChromaMenuRow::Kind::header("X"), 22},
                          Case{ChromaMenuRow::Kind::style("x", false), 28}, Case{ChromaMenuRow::Kind::manage("x"), 28}})
        EXPECT_EQ(ChromaMenuRow(c.kind).sizeHint().height(), c.height);

    ChromaMenuRow longRow(ChromaMenuRow::Kind::action(QString(200, QChar('W')), "1.0.0"));
    longRow.resize(264, 30);
    EXPECT_TRUE(longRow.shownTitle().endsWith(QChar(0x2026)));
    EXPECT_LT(longRow.shownTitle().size(), 200);

    int clicks = 0;
    auto release = [](ChromaMenuRow& row, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), row.mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&row, &press);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), row.mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&row, &up);
    };
    ChromaMenuRow action(ChromaMenuRow::Kind::action("Settings…"));
    action.resize(264, 30);
    action.onClick = [&] { ++clicks; };
    release(action, {20, 15});
    EXPECT_EQ(clicks, 1);
    release(action, {20, 60});  // dragged out and released outside
    EXPECT_EQ(clicks, 1);
    ChromaMenuRow disabled(ChromaMenuRow::Kind::disclosure("AI Style", false));
    disabled.resize(264, 30);
    disabled.onClick = [&] { ++clicks; };
    release(disabled, {20, 15});
    EXPECT_EQ(clicks, 1);
}

// The text without its white space: what wrapping may change at a break.
QString unspaced(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

TEST_F(RowTest, AnErrorStatusIsWrappedWholeWithinTheCard) {
    const QFont font = zeduv::VLFont::system(12, QFont::DemiBold);
    const QFontMetricsF fm(font);
    const double textWidth = ChromaMenuRow::cardRowWidth - 10 - 7 - 9 - 10;
    std::vector<QString> texts{QStringLiteral("Error: Could not fetch the file list from the hub: Couldn't resolve host name "
                                              "(hub.invalid) after 3 tries")};
    for (const QString& name : testsupport::hostileNames()) texts.push_back("Error: " + name);
    for (const QString& text : texts) {
        ChromaMenuRow row(ChromaMenuRow::Kind::status(zeduv::hexColor("#ff8c5e"), text));
        row.resize(static_cast<int>(ChromaMenuRow::cardRowWidth), row.sizeHint().height());
        const std::vector<QString> lines = row.shownLines();
        ASSERT_GE(lines.size(), 1u);
        ASSERT_LE(lines.size(), static_cast<std::size_t>(ChromaMenuRow::statusMaxLines));
        QString joined;
        for (const QString& line : lines) {
            EXPECT_LE(fm.horizontalAdvance(line), textWidth + 0.5) << line.toStdString();
            joined += line;
        }
        // Every character is shown as it stands (markup too): on the lines, or, past the last
        // line (the long word), in the tooltip.
        if (row.toolTip().isEmpty()) {
            EXPECT_EQ(unspaced(joined), unspaced(text)) << text.toStdString();
        } else {
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(ChromaMenuRow::statusMaxLines));
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
            EXPECT_TRUE(unspaced(text).startsWith(unspaced(joined).chopped(1)));
            const testsupport::ShownText shown = testsupport::shownAsQtShowsIt(row.toolTip());
            EXPECT_EQ(shown.text, text);
            EXPECT_EQ(shown.loads, 0);
        }
        const int height = std::max(32, static_cast<int>(std::ceil(lines.size() * fm.lineSpacing() + 16)));
        EXPECT_EQ(row.sizeHint().height(), height) << text.toStdString();
    }
    ChromaMenuRow first(ChromaMenuRow::Kind::status(Qt::red, texts.front()));
    EXPECT_GE(first.shownLines().size(), 3u);
    EXPECT_EQ(ChromaMenuRow(ChromaMenuRow::Kind::status(Qt::green, "Ready")).shownLines(), std::vector<QString>{"Ready"});

    // The lines are painted: text-coloured pixels in the band of each of them.
    first.resize(static_cast<int>(ChromaMenuRow::cardRowWidth), first.sizeHint().height());
    const QImage picture = first.grab().toImage();
    const double step = fm.lineSpacing();
    const double top = (first.height() - step * first.shownLines().size()) / 2;
    for (std::size_t i = 0; i < first.shownLines().size(); ++i) {
        int bright = 0;
        for (int y = static_cast<int>(top + i * step) + 2; y < static_cast<int>(top + (i + 1) * step) - 2; ++y)
            for (int x = 26; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) > 150 && qAlpha(picture.pixel(x, y)) > 150) ++bright;
        EXPECT_GT(bright, 20) << "line " << i;
    }
}

TEST_F(RowTest, AStatusLongerThanItsLinesShowsTheWholeOfItOnHover) {
    QString text = "Error: ";
    for (int i = 0; i < 40; ++i) text += QStringLiteral("<b>part %1</b> & <img src=\"/etc/hostname\"> ").arg(i);
    ChromaMenuRow row(ChromaMenuRow::Kind::status(Qt::red, text));
    const std::vector<QString> lines = row.shownLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ChromaMenuRow::statusMaxLines));
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    EXPECT_TRUE(lines.front().startsWith("Error: <b>part 0</b>"));
    const testsupport::ShownText shown = testsupport::shownAsQtShowsIt(row.toolTip());
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.loads, 0);
}

// ---- The panel ----

struct PanelTest : ::testing::Test {
    void SetUp() override { testsupport::offscreenApp(); }

    static kit::AIStyle style(std::string id, std::string name, std::optional<std::string> emoji = std::nullopt) {
        kit::AIStyle s;
        s.id = std::move(id);
        s.name = std::move(name);
        s.emoji = std::move(emoji);
        return s;
    }

    ChromaStatusMenuWindow::Context context(bool withCustoms = true, bool styleEnabled = true) const {
        ChromaStatusMenuWindow::Context c;
        c.statusText = "Ready · Base";
        c.statusDot = zeduv::hexColor("#58d68d");
        c.styleLabel = "\u270d\ufe0f  Polish";
        c.styleEnabled = styleEnabled;
        c.styleDisabledTooltip = "Add a Groq API key in Settings to use AI styles.";
        c.builtInStyles = {style("builtin.none", "None", "\u2205"), style("builtin.polish", "Polish", "\u270d\ufe0f"),
                           style("builtin.email", "Email", "\u2709\ufe0f")};
        if (withCustoms) c.customStyles = {style("custom.1", "Release notes"), style("custom.2", "Tweets", "\U0001f426")};
        c.activeStyleID = "builtin.polish";
        return c;
    }

    // A top-right tray icon on a 1440 × 900 screen whose top 25 is a panel.
    QRect screen{0, 0, 1440, 900};
    QRect available{0, 25, 1440, 875};
    QRect icon{1300, 1, 22, 22};
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    testsupport::EnglishTexts texts{*defaults};
};

std::vector<Type> types(const std::vector<ChromaMenuRow*>& rows) {
    std::vector<Type> t;
    for (auto* r : rows) t.push_back(r->kind().type);
    return t;
}

// The pointer comes to rest on the widget, as the window system reports it (Qt's tooltip timer
// starts): whether a tooltip shows within 3 s.
bool restOn(QWidget* widget, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QSpontaneKeyEvent::setSpontaneous(&move);
    QApplication::instance()->notify(widget, &move);
    QElapsedTimer waited;
    waited.start();
    while (!QToolTip::isVisible() && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return QToolTip::isVisible();
}

TEST_F(PanelTest, OpensUnderTheIconWithTheRowsOfTheContext) {
    testsupport::AnimationDriver driver;
    ChromaStatusMenuWindow panel;
    panel.present(icon, context(), available);
    driver.advance(200);
    ASSERT_TRUE(panel.isPresented());
    EXPECT_DOUBLE_EQ(panel.alpha(), 1.0);
    EXPECT_EQ(panel.width(), 516);
    const QRect card(panel.mainCard()->mapToGlobal(QPoint(0, 0)), panel.mainCard()->size());
    EXPECT_EQ(card.left(), std::max(available.left() + 6, std::min(available.right() + 1 - 286, icon.right() + 1 - 280)));
    EXPECT_EQ(card.top(), icon.bottom() + 1 + 5);
    EXPECT_TRUE(available.contains(card));
    // The content: the main card, or the submenu hanging from the style row (8 + 32 + 11).
    const int needed = std::max(panel.mainCard()->fittingHeight(), panel.submenuCard()->fittingHeight() + 51);
    EXPECT_EQ(panel.height(), needed + 20);

    EXPECT_EQ(types(panel.mainRows()), (std::vector<Type>{Type::status, Type::disclosure, Type::action, Type::action, Type::hints, Type::action}));
    const auto rows = panel.mainRows();
    EXPECT_EQ(rows[0]->kind().title, "Ready · Base");
    EXPECT_EQ(rows[1]->kind().title, QString::fromStdString(zeduv::formatText(zeduv::L("menu.style.row"), {"\u270d\ufe0f  Polish"})));
    EXPECT_EQ(rows[3]->kind().shortcut.value_or(""), QString::fromStdString(zeduv::AppVersion::shortVersion()));
    EXPECT_EQ(rows[5]->kind().shortcut.value_or(""), "Ctrl+Q");
    ASSERT_EQ(rows[4]->kind().lines.size(), 3u);
    // Keys by their Linux names, the push-to-talk key the one really watched (none stored here).
    EXPECT_TRUE(rows[4]->kind().lines[0].startsWith("Hold Right Ctrl ")) << rows[4]->kind().lines[0].toStdString();
    EXPECT_TRUE(rows[4]->kind().lines[1].startsWith("Super+Shift+H ")) << rows[4]->kind().lines[1].toStdString();

    // Submenu: built-in header and styles, custom header and styles, separator, manage.
    EXPECT_EQ(types(panel.submenuRows()), (std::vector<Type>{Type::header, Type::style, Type::style, Type::style, Type::header,
                                                             Type::style, Type::style, Type::manage}));
    const auto sub = panel.submenuRows();
    EXPECT_TRUE(sub[2]->kind().active);
    EXPECT_FALSE(sub[1]->kind().active);
    EXPECT_EQ(sub[5]->kind().title, QString::fromUtf8("\u25e6  Release notes"));
    EXPECT_EQ(sub[6]->kind().title, QString::fromUtf8("\U0001f426  Tweets"));
}

TEST_F(PanelTest, NoCustomHeaderWithoutCustomStyles) {
    ChromaStatusMenuWindow panel;
    panel.present(icon, context(false), available);
    EXPECT_EQ(types(panel.submenuRows()), (std::vector<Type>{Type::header, Type::style, Type::style, Type::style, Type::manage}));
}

TEST_F(PanelTest, StyleRowOpensTheSubmenuOtherMainRowsCloseIt) {
    testsupport::AnimationDriver driver;
    ChromaStatusMenuWindow panel;
    panel.present(icon, context(), available);
    driver.advance(200);
    EXPECT_FALSE(panel.isSubmenuOpen());
    panel.styleRow()->pointerEntered();
    EXPECT_TRUE(panel.isSubmenuOpen());
    EXPECT_TRUE(panel.styleRow()->isAccentFilled());
    driver.advance(150);
    // Lined up with the style row, to the right of the main card.
    // Left of the main card: the icon is near the right edge.
    EXPECT_EQ(panel.submenuCard()->geometry().right() + 1 + 6, panel.mainCard()->geometry().left());
    EXPECT_EQ(panel.submenuCard()->geometry().top(), 10 + 8 + 32 + 11);  // the style row's top
    panel.styleRow()->pointerLeft();
    panel.submenuRows()[1]->pointerEntered();  // submenu rows never close it
    EXPECT_TRUE(panel.isSubmenuOpen());
    EXPECT_TRUE(panel.styleRow()->isAccentFilled());
    panel.mainRows()[2]->pointerEntered();  // Settings: closes at once
    EXPECT_FALSE(panel.isSubmenuOpen());
    EXPECT_FALSE(panel.styleRow()->isAccentFilled());
}

TEST_F(PanelTest, ADisabledStyleRowShowsItsTooltipAndDoesNothing) {
    // Another window of ours is the active one: the panel never is.
    QWidget other;
    other.setGeometry(20, 500, 100, 100);
    other.show();
    other.activateWindow();
    ChromaStatusMenuWindow panel;
    panel.present(icon, context(true, false), available);
    QCoreApplication::processEvents();
    ChromaMenuRow* row = panel.styleRow();
    EXPECT_EQ(row->toolTip(), "Add a Groq API key in Settings to use AI styles.");
    row->pointerEntered();
    EXPECT_FALSE(panel.isSubmenuOpen());
    EXPECT_FALSE(row->isClickable());

    // The pointer rests on the row: the tooltip shows.
    EXPECT_TRUE(restOn(row, {20, 15}));
    EXPECT_EQ(QToolTip::text(), "Add a Groq API key in Settings to use AI styles.");
    QToolTip::hideText();
}

// Trays that do not tell where their icon is (StatusNotifierItem): the panel hangs from the
// strip under the pointer, at the same place wherever on the icon the click was, and a second
// click on the icon closes it.
TEST_F(PanelTest, ATrayWithoutIconGeometryTogglesAndMeetsItsStrip) {
    testsupport::AnimationDriver driver;
    const QRect screenRect(0, 0, 1440, 900);
    const QRect aboveStrip(0, 0, 1440, 868);  // a 32 high panel at the bottom
    ChromaStatusMenuWindow panel;
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            driver.advance(150);
        }
        QCoreApplication::processEvents();
    };
    // The desktop-wide press watch sees the press first, then the tray reports its click.
    auto click = [&](QPoint at) {
        panel.handleClick(at);
        QCoreApplication::processEvents();
        panel.toggle(zeduv::StatusTray::anchorFor({}, at, screenRect, aboveStrip), [&] { return context(); }, aboveStrip);
        settle();
    };
    auto cardBottom = [&] { return panel.mainCard()->mapToGlobal(QPoint(0, panel.mainCard()->height())).y(); };

    click({1310, 884});
    ASSERT_TRUE(panel.isPresented());
    EXPECT_EQ(cardBottom(), 868 - 5);
    click({1318, 894});  // the same icon, a little off
    EXPECT_FALSE(panel.isVisible());
    click({1305, 871});
    ASSERT_TRUE(panel.isPresented());
    EXPECT_EQ(cardBottom(), 868 - 5);
    click({1302, 890});
    EXPECT_FALSE(panel.isVisible());

    // A press elsewhere still closes it, and the next click on the icon opens it again.
    click({1310, 884});
    panel.handleClick({400, 300});
    settle();
    EXPECT_FALSE(panel.isVisible());
    click({1310, 884});
    EXPECT_TRUE(panel.isPresented());

    // A tray that tells its icon's place is used as it is; off any strip, a square at the pointer.
    EXPECT_EQ(zeduv::StatusTray::anchorFor({1300, 870, 24, 24}, {1, 1}, screenRect, aboveStrip), QRect(1300, 870, 24, 24));
    EXPECT_EQ(zeduv::StatusTray::anchorFor({}, {700, 20}, screenRect, screenRect), QRect(684, 4, 32, 32));
    EXPECT_EQ(zeduv::StatusTray::anchorFor({}, {700, 10}, screenRect, QRect(0, 28, 1440, 872)), QRect(684, 0, 32, 28));
}

TEST_F(PanelTest, ActionsCallBackBeforeTheFadeAndEveryWayOutCloses) {
    testsupport::AnimationDriver driver;
    ChromaStatusMenuWindow panel;
    std::vector<std::string> calls;
    bool presentedDuringCall = false;
    panel.onOpenSettings = [&] {
        calls.push_back("settings");
        presentedDuringCall = panel.isPresented();
    };
    panel.onCheckForUpdates = [&] { calls.push_back("updates"); };
    panel.onQuit = [&] { calls.push_back("quit"); };
    panel.onPickStyle = [&](const std::string& id) { calls.push_back("style " + id); };
    panel.onManageStyles = [&] { calls.push_back("manage"); };

    auto reopen = [&] {
        panel.present(icon, context(), available);
        driver.advance(200);
        ASSERT_TRUE(panel.isPresented());
    };
    auto closed = [&] {
        QCoreApplication::processEvents();
        driver.advance(150);
        QCoreApplication::processEvents();
        return !panel.isVisible();
    };
    const std::vector<std::pair<std::function<ChromaMenuRow*()>, std::string>> rows = {
        {[&] { return panel.mainRows()[2]; }, "settings"},
        {[&] { return panel.mainRows()[3]; }, "updates"},
        {[&] { return panel.mainRows()[5]; }, "quit"},
        {[&] { return panel.submenuRows()[2]; }, "style builtin.polish"},  // the active one still reports
        {[&] { return panel.submenuRows()[7]; }, "manage"},
    };
    for (const auto& [row, expected] : rows) {
        reopen();
        row()->onClick();
        EXPECT_EQ(calls.back(), expected);
        EXPECT_TRUE(closed()) << expected;
    }
    EXPECT_TRUE(presentedDuringCall);

    reopen();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &escape);
    EXPECT_TRUE(closed());

    // A click on the icon is the tray's own business; on a card nothing; elsewhere it closes.
    reopen();
    panel.handleClick(icon.center());
    panel.handleClick(panel.mainCard()->mapToGlobal(QPoint(40, 40)));
    EXPECT_FALSE(closed());
    panel.handleClick(QPoint(20, 600));
    EXPECT_TRUE(closed());

    // A press in another window of ours closes it too.
    reopen();
    QWidget other;
    other.setGeometry(20, 500, 100, 100);
    other.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), other.mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&other, &press);
    EXPECT_TRUE(closed());
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(PanelTest, AShortScreenCutsThePanelAndPullsTheSubmenuUp) {
    ChromaStatusMenuWindow panel;
    const QRect shortAvailable(0, 25, 1440, 200);
    panel.present(icon, context(), shortAvailable);
    EXPECT_EQ(panel.height(), 225 - 23 - 5);  // the room between the icon's gap and the frame's bottom
    panel.styleRow()->pointerEntered();
    const QRect sub = panel.submenuCard()->geometry();
    EXPECT_GE(sub.top(), 10);
    EXPECT_LE(sub.top(), panel.styleRow()->geometry().top() + 10);
}

TEST_F(PanelTest, ALongErrorGrowsTheStatusRowAndTheMenuKeepsToItsRoom) {
    testsupport::AnimationDriver driver;
    ChromaStatusMenuWindow panel;
    auto error = context();
    error.statusText = "Error: Could not fetch the file list from the hub: Couldn't resolve host name (hub.invalid)";
    error.statusDot = zeduv::hexColor("#ff8c5e");
    panel.present(icon, error, available);
    driver.advance(200);
    const auto rows = panel.mainRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_GT(rows[0]->height(), 32);
    EXPECT_EQ(rows[0]->height(), rows[0]->sizeHint().height());
    EXPECT_EQ(rows[0]->width(), static_cast<int>(ChromaMenuRow::cardRowWidth));
    EXPECT_GE(rows[1]->geometry().top(), rows[0]->geometry().bottom());
    EXPECT_LE(rows.back()->geometry().bottom(), panel.mainCard()->height());
    testsupport::renderPng(panel, "menu", "status-menu-error");

    // A short screen still cuts the panel to its room.
    panel.present(icon, error, QRect(0, 25, 1440, 200));
    EXPECT_EQ(panel.height(), 225 - 23 - 5);

    // A status past its lines: the pointer resting on it shows the whole of it.
    for (int i = 0; i < 12; ++i) error.statusText += " and the hub said no once more";
    panel.present(icon, error, available);
    driver.advance(200);
    testsupport::renderPng(panel, "menu", "status-menu-error-long");
    ChromaMenuRow* status = panel.mainRows().front();
    ASSERT_FALSE(status->toolTip().isEmpty());
    EXPECT_TRUE(restOn(status, {40, 10}));
    EXPECT_EQ(testsupport::shownAsQtShowsIt(QToolTip::text()).text, QString::fromStdString(error.statusText));
    QToolTip::hideText();
}

TEST_F(PanelTest, Renders) {
    testsupport::AnimationDriver driver;
    ChromaStatusMenuWindow panel;
    panel.present(icon, context(), available);
    driver.advance(200);
    const int firstHeight = testsupport::renderPng(panel, "menu", "status-menu").dark.height();
    panel.styleRow()->pointerEntered();
    driver.advance(200);
    testsupport::renderPng(panel, "menu", "status-menu-submenu");
    auto noKey = context(true, false);
    noKey.styleLabel = "\u2022  \u2014";
    panel.present(icon, noKey, available);
    driver.advance(200);
    const auto r = testsupport::renderPng(panel, "menu", "status-menu-nokey");
    EXPECT_EQ(r.dark.height(), firstHeight);  // a second opening measures its new rows
    // The card is the panel's own dark: a pixel inside it, away from the rows.
    const QPointF inCard(panel.mainCard()->geometry().center().x(), 14);
    const QColor inside = r.dark.pixelColor((inCard * r.dark.devicePixelRatio()).toPoint());
    EXPECT_GT(inside.alpha(), 200);
}

}  // namespace
