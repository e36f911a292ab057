// Pictures of the cards, chips and empty states, dark and light, for a person to look at
// (build/renders/history/). A few sampled colours check that something was drawn.
#include "CardFixture.h"
#include "kit/Folder.h"
#include "Zeduv/History/CardTextLabel.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/HistoryIndicatorButton.h"
#include "Zeduv/History/HistoryPlayerStrip.h"
#include "Zeduv/History/HistoryVariantChip.h"
#include "Zeduv/History/TextScrollView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "support/RenderPng.h"
#include "support/TextContrast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

using namespace zeduv;
using cardstest::CardTest;

namespace {

// A plain surface that fills itself with one DynamicColor, so cards are pictured on a window
// background.
class Backdrop : public QWidget {
public:
    explicit Backdrop(const DynamicColor& color = VLColor::surface1()) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Resolving against the widget at paint time gives the colour for the appearance being
        // rendered, dark or light.
        p.fillRect(rect(), color_.resolve(this));
    }

private:
    DynamicColor color_;
};

// The card on a window surface, with room around its corners.
testsupport::RenderedPng renderCard(std::unique_ptr<HistoryCardView> card, const std::string& name) {
    // The backdrop is 24 larger than the card, which sits at 12,12, so the corners show against
    // the surface. Pixel checks on the images add 12 for this offset.
    Backdrop back;
    const QSize size = card->size();
    back.resize(size.width() + 24, size.height() + 24);
    card->setParent(&back);
    card->move(12, 12);
    card->show();
    back.show();
    auto out = testsupport::renderPng(back, "history", name);
    // Unparented before back goes out of scope, since Qt deletes a widget's children and the card
    // is still owned by the unique_ptr.
    card->setParent(nullptr);
    return out;
}

// Takes the entry by value and returns the copy with a folder id set.
kit::TranscriptionEntry withFolder(kit::TranscriptionEntry e) {
    e.folderID = "F0000000-0000-4000-8000-000000000001";
    return e;
}

}  // namespace

// Each variant of the card is written as an image. Only the plain and selected pictures are
// sampled, just to see that something was drawn.
TEST_F(CardTest, RenderCards) {
    auto plain = cardstest::sampleEntry();
    plain.isPinned = true;
    const auto pngPlain = renderCard(makeCard(plain), "card-plain");
    // The card surface is drawn (not the backdrop) in its middle.
    EXPECT_NE(pngPlain.dark.pixelColor(30, 60), VLColor::surface1().dark());

    renderCard(makeCard(cardstest::styledEntry(), dir / "a.wav", std::nullopt, kit::FolderBadge{"Work", 152}), "card-diff");

    auto original = makeCard(cardstest::styledEntry(), dir / "a.wav");
    // true shows the entry's original text instead of the styled one.
    original->toggleVariant(true);
    renderCard(std::move(original), "card-original");

    auto failed = cardstest::styledEntry();
    failed.formattingFailed = true;
    failed.engine = "cloud\xE2\x86\x92" "base";
    renderCard(makeCard(failed, dir / "a.wav"), "card-fallback");

    // A meta row with room for the fallback, style and a collapsed folder only.
    auto crowded = withFolder(cardstest::styledEntry());
    crowded.engine = "cloud\xE2\x86\x92" "base";
    crowded.incomplete = false;
    auto narrow = makeCard(crowded, std::nullopt, std::nullopt, kit::FolderBadge{"Clients", 217});
    // The width is the time label plus 6 and 58, plus 28 more. That is too narrow for every chip,
    // so the applied layout collapses the folder chip, which is only known once the card is shown.
    const int timeWidth = narrow->timeLabel()->sizeHint().width();
    narrow->resize(28 + timeWidth + 6 + 58, 186);
    narrow->show();
    ASSERT_TRUE(narrow->appliedLayout());
    EXPECT_TRUE(narrow->appliedLayout()->folderCollapsed);
    narrow->resize(270, 186);
    // A fresh card at the narrow width is rendered, because narrow has since been widened to 270.
    auto collapsedCard = makeCard(crowded, std::nullopt, std::nullopt, kit::FolderBadge{"Clients", 217});
    collapsedCard->resize(28 + timeWidth + 6 + 58, 186);
    renderCard(std::move(collapsedCard), "card-chips-collapsed");

    // 3 * 86400 is three days in seconds, so the entry was deleted three days before the base
    // time, with 30 retention days.
    const auto deleted = kit::HistoryDate{803210400.0 - 3 * 86400};
    renderCard(makeCard(cardstest::styledEntry(), dir / "a.wav", HistoryCardView::TrashState{deleted, 30}), "card-trash");

    auto loading = makeCard(cardstest::styledEntry(), dir / "a.wav");
    loading->setRestyling(true);
    renderCard(std::move(loading), "card-loading");

    auto playing = makeCard(cardstest::styledEntry(), dir / "a.wav");
    playing->togglePlayer();
    // The open animation finishes first, so the picture shows the strip fully revealed at 1.2 of
    // 3.0 s.
    driver.advance(400);
    playing->playerStrip()->setProgress(0.4, 1.2, 3.0);
    playing->playerStrip()->setPlaying(true);
    renderCard(std::move(playing), "card-player");

    auto selected = makeCard(withFolder(cardstest::styledEntry()), dir / "a.wav", std::nullopt, kit::FolderBadge{"Work", 152});
    selected->setCardSelected(true);
    const auto pngSelected = renderCard(std::move(selected), "card-selected");
    // The accent border runs along the top edge.
    EXPECT_GT(pngSelected.dark.pixelColor(12 + 135, 12).blue(), 150);
}

// Scrolled up, the text leaves the strip beside the meta row clear (as it is before any
// scrolling) and fades in below it.
TEST_F(CardTest, AScrolledTextFadesOutUnderTheMetaRow) {
    auto entry = cardstest::sampleEntry();
    // Appending the text to itself three times makes it eight times as long, enough for the text
    // view to scroll.
    for (int i = 0; i < 3; ++i) entry.text += " " + entry.text;
    // Set inside the lambda on each call; both cards share a layout, so the rectangle from the
    // last call fits both pictures.
    QRect beside;  // between the time and the chips, from the text area's top to the row's end
    auto picture = [&](int scroll, const std::string& name) {
        auto card = makeCard(entry);
        card->show();
        const QRect time = card->timeLabel()->geometry(), chips = card->indicatorStack()->geometry();
        const int top = card->textScrollView()->geometry().top();
        // Inset by 4 from the time label and the chips, it spans from the text area's top to the
        // lower of their two bottoms.
        beside = QRect(QPoint(time.right() + 4, top), QPoint(chips.left() - 4, std::max(time.bottom(), chips.bottom())));
        card->textScrollView()->verticalScrollBar()->setValue(scroll);
        // Confirms the text is long enough for the scroll bar to take 37.
        EXPECT_EQ(card->textScrollView()->verticalScrollBar()->value(), scroll);
        return renderCard(std::move(card), name);
    };
    const auto still = picture(0, "card-long");
    const auto scrolled = picture(37, "card-scrolled");
    ASSERT_GT(beside.height(), 4);
    // Each appearance is compared with itself. A pixel counts as inked when the summed RGB
    // difference exceeds 12, and none may, since scrolled text must stay hidden beside the meta
    // row.
    for (const auto& [a, b] : {std::pair{still.dark, scrolled.dark}, std::pair{still.light, scrolled.light}}) {
        int inked = 0;
        for (int y = beside.top(); y <= beside.bottom(); ++y)
            for (int x = beside.left(); x <= beside.right(); ++x) {
                const QColor p = a.pixelColor(QPoint(x + 12, y + 12)), q = b.pixelColor(QPoint(x + 12, y + 12));
                inked += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 12;
            }
        EXPECT_EQ(inked, 0) << "text shows beside the meta row";
    }
}

TEST_F(CardTest, RenderChips) {
    using I = kit::HistoryCardIndicator;
    Backdrop back(VLColor::cardSurface());
    // The layout and every widget below are parented to back, so they are deleted with it at the
    // end of the test.
    auto* row = new QHBoxLayout(&back);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    const std::vector<std::pair<I, bool>> chips = {
        {I::engineOnDevice("base"), false}, {I::engineCloud(), false},
        {I::engineFallback("base"), false}, {I::aiStyle("Email", "m"), false},
        {I::aiFailed(), false},             {I::incomplete(), false},
        {I::folder("Work", 152), false},    {I::folder("Work", 152), true},
    };
    for (const auto& [indicator, collapsed] : chips) {
        auto* chip = new HistoryIndicatorButton(&back);
        chip->configure(indicator, collapsed);
        row->addWidget(chip);
    }
    for (bool original : {false, true}) {
        auto* chip = new HistoryVariantChip(&back);
        chip->configure(original);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    auto* strip = new HistoryPlayerStrip(&back);
    strip->setFixedSize(242, 40);
    strip->setProgress(0.5, 30, 60);
    row->addWidget(strip);
    // The layout's size hint sizes the backdrop to fit the whole row with its margins.
    back.resize(back.sizeHint());
    back.show();
    testsupport::renderPng(back, "history", "chips");
}

TEST_F(CardTest, RenderEmptyStates) {
    auto defaults = platform::core::Defaults::inMemory();
    defaults->setInteger("trashRetentionDays", 30);
    const std::vector<std::pair<std::string, HistoryEmptyStateView::State>> states = {
        {"empty-first-run", HistoryEmptyStateView::FirstRun{}},
        {"empty-no-results", HistoryEmptyStateView::NoResults{"quarterly <b>budget</b> 100%"}},
        {"empty-folder", HistoryEmptyStateView::EmptyFolder{"Clients", 217}},
        {"empty-trash", HistoryEmptyStateView::EmptyTrash{}},
    };
    // Each state gets its own 640 by 280 backdrop; the view is a child of back and goes with it
    // each iteration.
    for (const auto& [name, state] : states) {
        Backdrop back(VLColor::surface1());
        back.resize(640, 280);
        auto* view = new HistoryEmptyStateView(&back);
        view->defaults = defaults.get();
        view->setGeometry(back.rect());
        view->configure(state);
        back.show();
        testsupport::renderPng(back, "history", name);
    }
}

TEST_F(CardTest, LineBreaksInTheTextStayOnTheCard) {
    auto entry = cardstest::sampleEntry();
    entry.text = "line one\nline two";
    auto card = makeCard(entry);
    const CardTextLabel* label = card->textLabel();
    CardTextLabel oneLine;
    oneLine.setFont(label->font());
    oneLine.setPlainText(QStringLiteral("line one"), Qt::black);
    // One line's height at width 242 is the reference; two lines must measure at least twice that,
    // less 1 for rounding.
    const int lineHeight = oneLine.heightForWidth(242);
    EXPECT_GE(label->heightForWidth(242), 2 * lineHeight - 1) << "the break was dropped";

    // The word diff keeps the break, and so does the styled label.
    auto styled = cardstest::styledEntry();
    styled.rawText = "line one\nline two";
    styled.text = "Line one.\nLine two.";
    auto diffCard = makeCard(styled);
    EXPECT_TRUE(diffCard->textLabel()->text().contains(QLatin1Char('\n')));
    EXPECT_GE(diffCard->textLabel()->heightForWidth(242), 2 * lineHeight - 1);

    renderCard(std::move(card), "card-two-lines");
    // Drawn, the text is two bands of ink with a clear row between them.
    CardTextLabel drawn;
    drawn.setPlainText(QStringLiteral("line one\nline two"), Qt::black);
    drawn.resize(242, drawn.heightForWidth(242));
    const QImage image = drawn.grab().toImage();
    // The top-right pixel is taken as the background colour for the scan below.
    const QRgb background = image.pixel(image.width() - 1, 0);
    int bands = 0;
    bool inInk = false;
    // A row is ink if any pixel differs from the background; a band starts where ink follows a
    // clear row. Two bands means the lines are drawn apart, with at least one clear row between
    // them.
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) ink = image.pixel(x, y) != background;
        if (ink && !inInk) ++bands;
        inInk = ink;
    }
    EXPECT_EQ(bands, 2);
}

namespace {
// The meta row's chips are glyphs: the folder glyph among them.
bool isIndicator(QWidget* w) { return dynamic_cast<zeduv::HistoryIndicatorButton*>(w) != nullptr; }
}  // namespace

// Every text and glyph of the cards reads in both appearances, folder badges of every kind
// (a hue, the neutral colour, the rainbow) and the player included; measured from pixels.
TEST_F(CardTest, EveryTextAndGlyphReadsInBothAppearances) {
    struct Case {
        const char* name;
        std::unique_ptr<HistoryCardView> card;
    };
    auto pinned = withFolder(cardstest::sampleEntry());
    pinned.isPinned = true;
    // Set up before the array because it needs the player toggled and the animation run to the
    // end.
    auto playing = makeCard(cardstest::styledEntry(), dir / "a.wav");
    playing->togglePlayer();
    driver.advance(400);
    playing->playerStrip()->setProgress(0.4, 1.2, 3.0);
    const auto deleted = kit::HistoryDate{803210400.0 - 3 * 86400};
    Case cases[] = {
        {"hue folder", makeCard(withFolder(cardstest::styledEntry()), dir / "a.wav", std::nullopt, kit::FolderBadge{"Work", 152})},
        {"neutral folder", makeCard(pinned, std::nullopt, std::nullopt, kit::FolderBadge{"Notes", kit::Folder::allFolderHue})},
        {"rainbow folder", makeCard(withFolder(cardstest::sampleEntry()), std::nullopt, std::nullopt,
                                    kit::FolderBadge{"Ideas", kit::Folder::rainbowHue})},
        {"trash", makeCard(cardstest::styledEntry(), dir / "a.wav", HistoryCardView::TrashState{deleted, 30})},
        {"player", std::move(playing)},
    };
    for (auto& c : cases) {
        Backdrop back;
        back.resize(c.card->width() + 24, c.card->height() + 24);
        c.card->setParent(&back);
        c.card->move(12, 12);
        c.card->show();
        back.show();
        // poorContrast returns an empty string when every text and glyph reads; isIndicator tells
        // it which widgets are the glyph chips.
        EXPECT_EQ(testsupport::poorContrast(back, isIndicator), "") << c.name;
        // Unparented so that destroying the backdrop leaves the card to its unique_ptr in cases.
        c.card->setParent(nullptr);
    }
}
