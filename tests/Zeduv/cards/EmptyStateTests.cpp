// The history's empty states: the four states, the trash retention text, user text shown as
// typed, and a stack of exactly three views after each configure.
#include "Zeduv/History/FolderChipPalette.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/SymbolView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLFont.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// Fixture that gives each test a fresh HistoryEmptyStateView, 600 by 300, reading settings from an
// in-memory Defaults store, so tests can set keys such as "trashRetentionDays" without touching
// the standard store.
class EmptyState : public ::testing::Test {
protected:
    // The offscreen application must exist before any widget is built, and fonts are registered
    // before the view so its labels measure text with them.
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
        owned = std::make_unique<HistoryEmptyStateView>();
        // The view reads its settings through this raw pointer at configure time; the store itself
        // is owned by the fixture's defaults field.
        owned->defaults = defaults.get();
        // A width of 600 is why later checks expect a centre x of 300, and why titles are held to
        // 600 - 40 with 20 on each side.
        owned->resize(600, 300);
    }
    // Declared before owned, so members are destroyed in reverse order: the view goes first and
    // never outlives the store its pointer refers to.
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    std::unique_ptr<HistoryEmptyStateView> owned;
    HistoryEmptyStateView& view() { return *owned; }
};

}  // namespace

// Zero and negative retention both fall back to the "until you empty the trash" wording, while
// positive values appear as a day count. The title stays the same for every value.
TEST_F(EmptyState, TrashSubtitleFollowsTheRetentionDays) {
    const struct {
        std::optional<std::int64_t> days;
        QString subtitle;
    } cases[] = {
        {0, "Deleted dictations stay here until you empty the trash."},
        {-3, "Deleted dictations stay here until you empty the trash."},
        {30, "Deleted dictations stay here for 30 days."},
        {7, "Deleted dictations stay here for 7 days."},
    };
    for (const auto& c : cases) {
        // Each case writes the setting before configure, so the subtitle reflects the value read
        // at configure time; streaming *c.days names the failing case.
        defaults->setInteger("trashRetentionDays", *c.days);
        view().configure(HistoryEmptyStateView::EmptyTrash{});
        EXPECT_EQ(view().subtitleLabel()->text(), c.subtitle) << *c.days;
        EXPECT_EQ(view().titleLabel()->text(), QStringLiteral("Trash is empty"));
    }
    // Checked once after the loop: the trash state's icon is a SymbolView for "trash" with its
    // image loaded and a height of 26.
    auto* glyph = dynamic_cast<SymbolView*>(view().icon());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->symbol(), "trash");
    EXPECT_TRUE(glyph->hasImage());
    EXPECT_EQ(glyph->height(), 26);
}

TEST_F(EmptyState, QueryShowsAsTypedAndTheStackKeepsThreeViews) {
    // First run uses a CometIconView rather than a SymbolView, and a 16-pixel title font.
    view().configure(HistoryEmptyStateView::FirstRun{});
    // The stack always holds icon, title and subtitle; a configure must not add to it or leave
    // extra views behind.
    ASSERT_EQ(view().arrangedViews().size(), 3u);
    EXPECT_NE(dynamic_cast<CometIconView*>(view().icon()), nullptr);
    EXPECT_EQ(VLFont::pixelSize(view().titleLabel()->font()), 16);

    // The query mixes markup, percent signs and format specifiers. The expected title shows them
    // unchanged between curly quotes, so the query is neither rendered as rich text nor used as a
    // format string.
    view().configure(HistoryEmptyStateView::NoResults{"100% <b>done</b> %@ %d"});
    ASSERT_EQ(view().arrangedViews().size(), 3u);
    auto* glyph = dynamic_cast<SymbolView*>(view().icon());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->symbol(), "magnifyingglass");
    EXPECT_EQ(glyph->height(), 30);
    // Order in the stack is icon at 0, title at 1, subtitle at 2.
    EXPECT_EQ(view().arrangedViews()[1], view().titleLabel());
    EXPECT_EQ(view().arrangedViews()[2], view().subtitleLabel());
    EXPECT_EQ(view().titleLabel()->text(), QStringLiteral("No matches for “100% <b>done</b> %@ %d”"));
    // Stacked: icon, 11, title, 9, subtitle; centred.
    EXPECT_EQ(view().titleLabel()->y(), view().icon()->geometry().bottom() + 1 + 11);
    // geometry().bottom() is the last pixel row inside a widget, so + 1 gives the first row below
    // it; the gaps are then exactly 11 and 9.
    EXPECT_EQ(view().subtitleLabel()->y(), view().titleLabel()->geometry().bottom() + 1 + 9);
    // Within 1 pixel of 300, half the view's width, so the title is centred horizontally.
    EXPECT_NEAR(view().titleLabel()->geometry().center().x(), 300, 1);

    // The same state twice: the same views and texts.
    view().configure(HistoryEmptyStateView::NoResults{"x"});
    const QString title = view().titleLabel()->text();
    // Configuring the identical state again must keep the same title text, with the stack still at
    // three views.
    view().configure(HistoryEmptyStateView::NoResults{"x"});
    EXPECT_EQ(view().titleLabel()->text(), title);
    EXPECT_EQ(view().arrangedViews().size(), 3u);
}

TEST_F(EmptyState, FolderPillAndLongSubtitle) {
    // A hue of -1 is accepted. The pill's fill must equal what FolderChipPalette gives for that
    // same hue, and the name with markup is kept as given.
    view().configure(HistoryEmptyStateView::EmptyFolder{"All <i>of</i> it", -1});
    auto* pill = dynamic_cast<FolderPillView*>(view().icon());
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->name(), QStringLiteral("All <i>of</i> it"));
    EXPECT_EQ(pill->fillColor(), FolderChipPalette(-1).backgroundColor);
    EXPECT_EQ(pill->height(), 22);
    // Reconfiguring with another hue recolours the pill from the palette for the new hue.
    view().configure(HistoryEmptyStateView::EmptyFolder{"Work", 152});
    EXPECT_EQ(dynamic_cast<FolderPillView*>(view().icon())->fillColor(), FolderChipPalette(152).backgroundColor);
    EXPECT_EQ(view().titleLabel()->text(), QStringLiteral("This folder is empty"));
    // The subtitle wraps at 360 points at most.
    EXPECT_LE(view().subtitleLabel()->width(), 360);
}

// A long query or folder name fits the view: the title ends in "…" (its start kept), the pill
// stops at its widest and cuts the name the same way.
TEST_F(EmptyState, LongQueriesAndFolderNamesEndInAnEllipsis) {
    // 300 'w' characters make the query far wider than the view; distinct "start" and "end" words
    // show which end of the text survives.
    const std::string query = "start " + std::string(300, 'w') + " end";
    view().configure(HistoryEmptyStateView::NoResults{query});
    KitLabel* title = view().titleLabel();
    // The title stays inside the 600-wide view less 20 on each side: width at most 560 and x at
    // least 20.
    EXPECT_LE(title->width(), 600 - 40);
    EXPECT_GE(title->x(), 20);
    EXPECT_TRUE(title->displayedText().startsWith(QStringLiteral("No matches for “start ")));
    // QChar 0x2026 is the horizontal ellipsis; the cut falls at the end, keeping the query's
    // start.
    EXPECT_TRUE(title->displayedText().endsWith(QChar(0x2026)));

    view().configure(HistoryEmptyStateView::EmptyFolder{"Folder " + std::string(200, 'n') + " tail", 40});
    auto* pill = dynamic_cast<FolderPillView*>(view().icon());
    ASSERT_NE(pill, nullptr);
    // The pill grows no wider than FolderPillView::maxWidth and shortens shownName instead,
    // keeping its start.
    EXPECT_EQ(pill->width(), FolderPillView::maxWidth);
    EXPECT_TRUE(pill->shownName().startsWith(QStringLiteral("Folder ")));
    EXPECT_TRUE(pill->shownName().endsWith(QChar(0x2026)));
    // Even at its widest the pill stays centred on x 300.
    EXPECT_NEAR(pill->geometry().center().x(), 300, 1);
}
