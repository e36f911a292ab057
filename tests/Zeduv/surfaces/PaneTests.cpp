/*
 * Checks the layout and behaviour of settings panes built on ChromaPaneViewController. A local
 * Pane subclass supplies the title and subtitle and a build callback that buildContent runs. Each
 * test fills the column with addGroup, labeledRow, addRow and card, shows the view, and measures
 * where widgets land in the view or in the scroll area's document widget. Other tests cover
 * ChromaRadioRow: its heights and colours, hover tracking through a replaceable pointer source,
 * the favourite star, and a row that rebuilds the whole pane from its own click. The last test
 * writes render images.
 */
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/ChromaRadioRow.h"
#include "Zeduv/Interface/ChromaSeparator.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLGroupHeader.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// The title and subtitle fields are read each time the pane asks for them, so changing title
// before a rebuild shows up in the header.
class Pane : public ChromaPaneViewController {
public:
    QString title = "General";
    QString subtitle;
    // Runs on every buildContent, including rebuildContent, so it must create fresh widgets each
    // time; an empty callback leaves the column empty.
    std::function<void(Pane&)> build;
    QString paneTitle() const override { return title; }
    QString paneSubtitle() const override { return subtitle; }
    void buildContent() override {
        if (build) build(*this);
    }
};

class Panes : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
    }
    // Shows the pane's view at a size and lets the layouts settle.
    static void show(Pane& pane, QSize size = {560, 640}) {
        pane.view()->resize(size);
        pane.view()->show();
        QApplication::processEvents();
    }
};

// Kit views have no meta-object of their own: findChildren would match every widget.
template <typename T>
std::vector<T*> kids(QWidget* w) {
    std::vector<T*> out;
    // Walks all descendant widgets and keeps those whose dynamic type matches, so subclasses are
    // included as well.
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

// Maps the widget's origin into the ancestor's coordinates. bottomIn adds the height, so topIn of
// one widget minus bottomIn of the one above it gives the blank gap between them.
int topIn(QWidget* w, QWidget* ancestor) { return w->mapTo(ancestor, QPoint(0, 0)).y(); }
int bottomIn(QWidget* w, QWidget* ancestor) { return topIn(w, ancestor) + w->height(); }

// Builds an enter event at local (5, 5) with the matching global point and delivers it
// synchronously, so hover can be tested without a real pointer.
void sendEnter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

}  // namespace

// With no subtitle the header has no line label and its bottom is the title's bottom. The header
// sits 20 from the top of the view, and the scroll area starts 12 below the header.
TEST_F(Panes, TitleOnlyHeaderAndTheScrollAreaTwelveUnderIt) {
    Pane pane;
    show(pane);
    ASSERT_NE(pane.header(), nullptr);
    EXPECT_EQ(pane.header()->lineLabel(), nullptr);
    EXPECT_EQ(topIn(pane.header(), pane.view()), 20);
    EXPECT_EQ(bottomIn(pane.header()->titleLabel(), pane.view()), bottomIn(pane.header(), pane.view()));
    EXPECT_EQ(topIn(pane.paneScrollView(), pane.view()), bottomIn(pane.header(), pane.view()) + 12);

    Pane captioned;
    captioned.subtitle = "How Zeduv starts and looks";
    show(captioned);
    ASSERT_NE(captioned.header()->lineLabel(), nullptr);
    EXPECT_GT(captioned.header()->height(), pane.header()->height());
}

// startUnnamedGroup on an empty column adds nothing, so the first group gets only the 12 top inset
// and not a 28 gap. Rows are then 12 under a group header, 8 apart, and 28 above the next group.
// arrangedViews counts two headers and two rows.
TEST_F(Panes, GroupGapsAreTwentyEightAndTwelve) {
    Pane pane;
    QWidget *first = nullptr, *second = nullptr;
    VLGroupHeader *a = nullptr, *b = nullptr;
    pane.build = [&](Pane& p) {
        p.startUnnamedGroup();  // empty column: nothing
        a = p.addGroup("Appearance");
        first = p.labeledRow("Theme", new QPushButton("Dark"));
        p.addRow(first);
        second = p.labeledRow("Sounds", new QPushButton("On"));
        p.addRow(second);
        b = p.addGroup("Shortcut", "Hold to dictate");
    };
    show(pane);
    QWidget* doc = pane.paneScrollView()->widget();
    EXPECT_EQ(topIn(a, doc), 12);  // no 28 above a first group
    EXPECT_EQ(topIn(first, doc) - bottomIn(a, doc), 12);
    EXPECT_EQ(topIn(second, doc) - bottomIn(first, doc), 8);
    EXPECT_EQ(topIn(b, doc) - bottomIn(second, doc), 28);
    EXPECT_EQ(pane.spacingAfter(second), 28);
    EXPECT_EQ(pane.arrangedViews().size(), 4u);
}

// Passing an empty subtitle is not the same as passing none: such a row still takes the taller
// form of at least 52, while the plain row is exactly 44.
TEST_F(Panes, LabeledRowHeights) {
    Pane pane;
    QWidget *plain = nullptr, *empty = nullptr, *sub = nullptr;
    pane.build = [&](Pane& p) {
        plain = p.labeledRow("Launch at login", new QPushButton("Off"));
        empty = p.labeledRow("Launch at login", new QPushButton("Off"), QString());
        sub = p.labeledRow("Launch at login", new QPushButton("Off"), QString("Starts with your session"));
        for (QWidget* w : {plain, empty, sub}) p.addRow(w);
    };
    show(pane);
    EXPECT_EQ(plain->height(), 44);
    EXPECT_GE(empty->height(), 52);
    EXPECT_GE(sub->height(), 52);
}

// card rounds each radio row by its place: a lone row gets all corners at radius 14, the first of
// several gets the top, and the last gets the bottom. Separators go between items, three for four.
// The card's second argument shows up here as the first separator's leading inset.
TEST_F(Panes, CardRoundsRadioRowsByPlaceAndSeparatesThem) {
    Pane pane;
    pane.view();
    auto* only = new ChromaRadioRow("en", "English", true);
    ChromaCardView* single = pane.card({only}, 0);
    const RowCorners all = RowCorner::all;
    EXPECT_EQ(only->rowCorners(), all);
    EXPECT_EQ(only->rowRadius(), 14);
    EXPECT_TRUE(kids<ChromaSeparator>(single).empty());

    std::vector<ChromaRadioRow*> rows{new ChromaRadioRow("de", "Deutsch", false), new ChromaRadioRow("fr", "Français", false),
                                      new ChromaRadioRow("it", "Italiano", false)};
    auto* other = new QPushButton("plain");
    ChromaCardView* three = pane.card({rows[0], rows[1], rows[2], other}, 14);
    EXPECT_EQ(rows[0]->rowCorners(), RowCorner::top);
    EXPECT_EQ(rows[0]->rowRadius(), 14);
    EXPECT_EQ(rows[1]->rowRadius(), 0);
    // Because the plain button is the card's last item, the third radio row counts as a middle row
    // and stays square.
    EXPECT_EQ(rows[2]->rowRadius(), 0);  // middle: the last row is the button
    const auto separators = kids<ChromaSeparator>(three);
    ASSERT_EQ(separators.size(), 3u);
    EXPECT_EQ(separators[0]->leadingInset(), 14);
    auto* last = new ChromaRadioRow("es", "Español", false);
    pane.card({new ChromaRadioRow("a", "A", false), last}, 0);
    EXPECT_EQ(last->rowCorners(), RowCorner::bottom);
    delete single;
    delete three;
}

// A row's click updates the choice and the title and rebuilds the pane from inside its own mouse
// handler. The build runs a second time, and the column holds only the new header and card. The
// old card is expected to be gone once deferred deletes are flushed.
TEST_F(Panes, RebuildFromARowsOwnClickLeavesAFreshColumn) {
    Pane pane;
    int builds = 0;
    QString chosen = "en";
    pane.build = [&](Pane& p) {
        ++builds;
        std::vector<QWidget*> rows;
        for (QString id : {"en", "de"}) {
            auto* row = new ChromaRadioRow(id, id.toUpper(), id == chosen);
            row->onSelect = [&](const QString& picked) {
                chosen = picked;
                p.title = "Allgemein";
                p.rebuildContent();  // inside the row's own mouse handler
            };
            rows.push_back(row);
        }
        p.addGroup("Language");
        p.addRow(p.card(rows, 0));
    };
    show(pane);
    // QPointer turns null when the card is destroyed, which is how the test sees the old card go.
    QPointer<QWidget> oldCard = pane.arrangedViews().back();
    auto* de = kids<ChromaRadioRow>(oldCard)[1];
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), de->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(de, &press);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(chosen, "de");
    EXPECT_EQ(pane.arrangedViews().size(), 2u);
    EXPECT_NE(pane.arrangedViews().back(), oldCard.data());
    EXPECT_EQ(pane.header()->titleLabel()->text(), "Allgemein");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldCard.isNull());
    auto fresh = kids<ChromaRadioRow>(pane.arrangedViews().back());
    // The rebuild reads chosen after the click set it, so the fresh row for de comes back
    // selected.
    EXPECT_TRUE(fresh[1]->isSelected());
}

// Thirty rows in a 300-high view leave room to scroll. With pointerSource fixed on row 2,
// scrolling the row away from the still pointer must clear its hover, and scrolling back must
// restore it.
TEST_F(Panes, RowScrolledFromUnderAStillPointerLosesItsHover) {
    Pane pane;
    ChromaRadioRow* row = nullptr;
    pane.build = [&](Pane& p) {
        std::vector<QWidget*> rows;
        for (int i = 0; i < 30; ++i) rows.push_back(new ChromaRadioRow(QString::number(i), QString("Row %1").arg(i), i == 0));
        row = static_cast<ChromaRadioRow*>(rows[2]);
        p.addRow(p.card(rows, 0));
    };
    show(pane, {400, 300});
    // Row height is 38, so local y 19 sits in the middle of the row.
    const QPoint pointer = row->mapToGlobal(QPoint(20, 19));
    ChromaRadioRow::pointerSource() = [pointer] { return pointer; };
    sendEnter(row);
    EXPECT_TRUE(row->isHovering());
    EXPECT_EQ(row->backgroundColor(), VLColor::listRowHover().resolve(row));
    pane.paneScrollView()->verticalScrollBar()->setValue(200);
    EXPECT_FALSE(row->isHovering());
    pane.paneScrollView()->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(row->isHovering());
    // Restores the real cursor for later tests; the failing checks above are EXPECTs, which do not
    // stop the test, so this line always runs.
    ChromaRadioRow::pointerSource() = [] { return QCursor::pos(); };
}

// The five-argument constructor gives a selected row with a star; the three-argument one has none.
// A selected row is 38 high with a raised background and turns the selected-hover colour on enter,
// while an unselected row is transparent.
TEST_F(Panes, RadioRowLooksAndFavouriteStar) {
    ChromaRadioRow selected("en", "English", true, true, true);
    ChromaRadioRow plain("de", "Deutsch", false);
    EXPECT_EQ(selected.height(), 38);
    EXPECT_EQ(selected.backgroundColor(), VLColor::surfaceRaised().resolve(&selected));
    EXPECT_EQ(plain.backgroundColor().alpha(), 0);
    sendEnter(&selected);
    EXPECT_EQ(selected.backgroundColor(), VLColor::listRowSelectedHover().resolve(&selected));
    QString favourite;
    selected.onFavorite = [&](const QString& id) { favourite = id; };
    ASSERT_NE(selected.star(), nullptr);
    selected.star()->click();
    EXPECT_EQ(favourite, "en");
    EXPECT_EQ(plain.star(), nullptr);
}

// A 200-character label must shrink so that the pane's minimum width stays under 420. A press on
// the pane's background must take focus away from the field.
TEST_F(Panes, LongLabelsShrinkAndBackgroundClickEndsEditing) {
    Pane pane;
    QLineEdit* field = nullptr;
    pane.build = [&](Pane& p) {
        field = new QLineEdit("word");
        field->setFixedWidth(120);
        p.addRow(p.labeledRow(QString(200, QChar('x')), field));
    };
    show(pane, {420, 300});
    EXPECT_LT(pane.view()->minimumSizeHint().width(), 420);
    pane.view()->activateWindow();
    field->setFocus();
    // Activating the window and processing events lets focus settle before the test asserts that
    // the field holds it.
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), pane.view()->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view(), &press);
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(Panes, Render) {
    Pane pane;
    pane.subtitle = "How Zeduv starts, sounds and looks";
    pane.build = [](Pane& p) {
        p.addGroup("Startup");
        p.addRow(p.card({p.labeledRow("Launch at login", new QPushButton("On")),
                         p.labeledRow("Show in tray", new QPushButton("On"), QString("The orb stays reachable from the panel"))},
                        14));
        p.addGroup("Interface language", "Texts change at once");
        std::vector<QWidget*> rows{new ChromaRadioRow("system", "System", false, true, false),
                                   new ChromaRadioRow("en", "English", true, true, true),
                                   new ChromaRadioRow("de", "Deutsch", false, true, false)};
        p.addRow(p.card(rows, 0));
        p.addBottomSpacer(16);
    };
    // The view is rendered at this size without a prior show call.
    pane.view()->resize(560, 560);
    auto shots = testsupport::renderPng(*pane.view(), "surfaces", "pane");
    EXPECT_FALSE(shots.dark.isNull());
}
