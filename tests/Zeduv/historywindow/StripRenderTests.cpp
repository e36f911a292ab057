/*
 * Renders the history strip and its pieces to PNGs in both appearances, and checks from widget
 * geometry and drawn pixels that every text reads and stays inside its box. The StripRender
 * fixture's fill() creates three folders and the five samples and moves two entries into "Work";
 * make() then builds the controller whose window is the strip. Order matters: fill() must run
 * before make() for the strip to load those entries, and a test that wants both an empty and a
 * filled strip resets the controller in between. Tests drive the controller through selection,
 * trash, search and drag calls before each render or measurement.
 */
#include "StripFixture.h"

#include "Zeduv/History/CardTextLabel.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/TextScrollView.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "Zeduv/History/HistoryVariantChip.h"
#include "Zeduv/History/WordDiff.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/VLColor.h"
#include "support/HostileText.h"
#include "support/RenderPng.h"
#include "support/TextContrast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <map>
#include <set>
#include <string>

using namespace striptest;
using zeduv::HistoryCollectionRow;

namespace {
// Each row is a dictation's text plus an optional second text handed to add(); a nullptr second
// text becomes std::nullopt, so three of the five entries get none.
const char* const samples[][2] = {
    {"Let's meet on Thursday at ten to go over the launch plan and the budget.",
     "lets meet on thursday at ten to go over the launch plan and budget"},
    {"Remind me to call the dentist tomorrow morning.", nullptr},
    {"The quarterly numbers look strong, but churn in the small-business tier is up two points.",
     "the quarterly numbers look strong but churn in the small business tier is up two points"},
    {"Pick up oat milk, coffee beans and a birthday card for Sam.", nullptr},
    {"Draft: thanks for the quick turnaround on the contract review.", nullptr},
};

// A card's surface for pieces shown outside a card.
class CardBackdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is resolved against this widget, so the fill follows whatever appearance is
        // chosen on it or inherited from its parents.
        p.fillRect(rect(), zeduv::VLColor::cardSurface().resolve(this));
    }
};

// A card's two comparisons of one dictation: the final text with what the transcript lacks
// highlighted, and the transcript with what the final text dropped struck through; their
// colours chosen again when the appearance changes.
class WordDiffSample : public CardBackdrop {
public:
    // The appearance signal is connected before the first style() call, so the labels get colours
    // at once and again on every change; with this as the connection's context, Qt drops the
    // connection when the widget is destroyed.
    WordDiffSample(std::string raw, std::string formatted) : raw_(std::move(raw)), formatted_(std::move(formatted)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(14);
        column->addWidget(diff_);
        column->addWidget(original_);
        QObject::connect(&zeduv::AppearanceNotifier::shared(), &zeduv::AppearanceNotifier::changed, this,
                         [this] { style(); });
        style();
    }

private:
    // Both styled texts are rebuilt from the two stored strings each time, with colours resolved
    // for the current appearance, so nothing from the previous appearance survives.
    void style() {
        namespace VLColor = zeduv::VLColor;
        const QFont base = zeduv::VLFont::system(14);
        const QColor primary = VLColor::textPrimary().resolve(this);
        const QColor secondary = VLColor::textSecondary().resolve(this);
        diff_->setStyledText(zeduv::WordDiff::attributedString(raw_, formatted_, base, primary), primary);
        original_->setStyledText(zeduv::WordDiff::attributedOriginal(raw_, formatted_, base, secondary,
                                                                     VLColor::cardMetaText().resolve(this)),
                                 secondary);
    }
    std::string raw_, formatted_;
    // Created in member initialisers with this as parent, so they exist before the constructor
    // body puts them in the layout, and Qt's parent deletes them.
    zeduv::CardTextLabel* diff_ = new zeduv::CardTextLabel(this);
    zeduv::CardTextLabel* original_ = new zeduv::CardTextLabel(this);
};
}  // namespace

class StripRender : public StripTest {
protected:
    // "Work" is kept to receive entries; the other two folders only appear as chips. The moves
    // take whatever allEntries() lists at positions 0 and 2 once all five samples are added.
    void fill() {
        const kit::Folder work = history->createFolder("Work", 263);
        history->createFolder("Personal", 152);
        history->createFolder("Ideas", -2);
        for (const auto& s : samples) add(s[0], s[1] ? std::optional<std::string>(s[1]) : std::nullopt);
        history->moveEntry(history->allEntries()[0].id, work.id);
        history->moveEntry(history->allEntries()[2].id, work.id);
    }
    void render(const std::string& name) {
        QWidget* w = controller->window();
        // 1232×326 is the strip size that the placement rules give on a 1280-wide screen.
        w->resize(1232, 326);
        testsupport::renderPng(*w, "historywindow", name);
    }
};

TEST_F(StripRender, Strips) {
    fill();
    make();
    controller->selectCard(1);
    render("strip-folders");

    // The index is read afresh from allEntries() for each of the two deletions, which puts two
    // entries in the trash for the trash render.
    history->softDelete(history->allEntries()[3].id);
    history->softDelete(history->allEntries()[3].id);
    controller->trashChipClicked();
    render("strip-trash");
    controller->trashChipClicked();

    // searchChanged() is called directly after setting the text; no sample contains "zebra
    // crossing", giving the no-results render.
    controller->searchField()->textField->setText("zebra crossing");
    controller->searchChanged();
    render("strip-no-results");
}

namespace {
// How a piece of the strip reads where it is, in both appearances: the commonest colour of its
// box in the strip's picture is what lies behind, the farthest from it the ink (small text,
// 4.5:1). Empty when it reads.
std::string readsInPlace(QWidget& strip, QWidget& piece) {
    std::string out;
    // The piece's box in strip coordinates, so that grabbing it from the strip picks up what the
    // strip paints behind the piece too.
    const QRect box(piece.mapTo(&strip, QPoint()), piece.size());
    for (bool dark : {true, false}) {
        zeduv::Appearance::setChoice(&strip, dark ? zeduv::Appearance::Choice::dark : zeduv::Appearance::Choice::light);
        // Events are processed so the appearance change is handled before the grab.
        QApplication::processEvents();
        const QImage picture = strip.grab(box).toImage();
        std::map<QRgb, int> counts;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
        QRgb behind = 0;
        int most = -1;
        for (const auto& [rgb, n] : counts)
            if (n > most) most = n, behind = rgb;
        // A colour against itself has ratio 1, so 1 is the floor; if the box holds a single colour
        // the piece fails.
        double best = 1;
        for (const auto& [rgb, n] : counts) best = std::max(best, testsupport::contrastRatio(QColor(rgb), QColor(behind)));
        if (best < 4.5)
            out += std::string(dark ? "dark" : "light") + ": " + piece.metaObject()->className() + " at " + std::to_string(best) + "\n";
    }
    // Clearing the choice lets the strip inherit its appearance again for whatever is measured
    // next.
    zeduv::Appearance::setChoice(&strip, std::nullopt);
    return out;
}
}  // namespace

// Every small text of the strip reads in both appearances, the key hints under the cards
// included, measured from the pixels of the strip as drawn: in the folders and in the trash.
TEST_F(StripRender, EveryTextReadsInBothAppearances) {
    fill();
    // Deleted before make() so the trash view has a card to show and select.
    history->softDelete(history->allEntries()[3].id);
    make();
    QWidget* strip = controller->window();
    strip->resize(1232, 326);
    open();
    for (bool trash : {false, true}) {
        // Clicked only once, on the second pass, so that pass measures the trash view.
        if (trash) controller->trashChipClicked();
        controller->selectCard(0);
        driver.advance(300);
        QApplication::processEvents();
        // The hints are laid out and shown before anything is measured, and each is read.
        const std::vector<QString> hints = controller->keyboardHints();
        ASSERT_FALSE(hints.empty());
        std::set<QString> read;
        // Texts found by the strip-wide contrast reading; each hint must be among them.
        for (const auto& reading : testsupport::readContrast(*strip, true)) read.insert(reading.text);
        for (const QString& hint : hints) {
            QLabel* label = nullptr;
            // If several visible labels carry the hint's text, the last one found is the one
            // checked.
            for (QLabel* l : strip->findChildren<QLabel*>())
                if (l->text() == hint && l->isVisibleTo(strip)) label = l;
            ASSERT_NE(label, nullptr) << hint.toStdString();
            EXPECT_TRUE(strip->rect().contains(QRect(label->mapTo(strip, QPoint()), label->size()))) << hint.toStdString();
            // A label narrower than its size hint would show its hint cut.
            EXPECT_GE(label->width(), label->sizeHint().width()) << hint.toStdString();
            EXPECT_TRUE(read.count(hint)) << "not measured: " << hint.toStdString();
        }
        EXPECT_EQ(testsupport::poorContrast(*strip), "") << (trash ? "trash" : "folders");
        // The strip-wide reading does not see the texts that the trash chip, the search field
        // and the empty-trash button paint themselves: they are read in place.
        std::vector<QWidget*> pieces{controller->trashChip(), controller->searchField()};
        if (trash) pieces.push_back(controller->emptyTrashButton());
        for (QWidget* piece : pieces) EXPECT_EQ(readsInPlace(*strip, *piece), "") << (trash ? "trash" : "folders");
    }
}

TEST_F(StripRender, FirstRunAndFolderBarDrag) {
    // make() before fill(), so the strip loads an empty history for the first-run render.
    make();
    render("strip-first-run");

    // A new controller is needed to load the history filled below.
    controller.reset();
    fill();
    make();
    auto card = controller->cardDragData(0);
    // A card drag is validated over the folder bar, then a drag of folder chip 1 is begun and
    // validated, so the render shows the bar during a chip drag.
    controller->validateFolderBarDrop(card.get(), 2, 2, true);
    auto chip = controller->folderDragData(1);
    controller->folderDragBegan(1);
    controller->validateFolderBarDrop(chip.get(), std::nullopt, 4, true);
    driver.advance(300);
    render("folder-bar-drag");
    // Both drags are ended after the render, once with true and once with false.
    controller->dragEnded(true);
    controller->dragEnded(false);
}

TEST_F(StripRender, VariantChipAndWordDiff) {
    CardBackdrop chips;
    auto* row = new QHBoxLayout(&chips);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // Two chips, configured with false then true, sit side by side on a card surface.
    for (bool original : {false, true}) {
        auto* chip = new zeduv::HistoryVariantChip(&chips);
        chip->configure(original);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    chips.resize(chips.sizeHint());
    chips.show();
    testsupport::renderPng(chips, "historywindow", "variant-chip");

    WordDiffSample diff("so um we ship the ios build on friday and tell the team",
                        "So, we ship the iOS build on Friday \u2014 and tell the whole team!");
    // QWidget::heightForWidth returns -1 when the widget has no height-for-width, hence the
    // fallback to the size hint's height.
    const int height = diff.heightForWidth(420);
    diff.resize(420, height > 0 ? height : diff.sizeHint().height());
    diff.show();
    const auto png = testsupport::renderPng(diff, "historywindow", "word-diff");
    // renderPng yields a dark and a light picture; both must have been drawn.
    EXPECT_FALSE(png.dark.isNull());
    EXPECT_FALSE(png.light.isNull());
}

TEST_F(StripRender, HostileNamesAndTextsStayInsideTheirBoxes) {
    for (const QString& name : testsupport::hostileNames()) {
        // Each hostile text becomes both a folder name and an entry, and the entry, taken as
        // allEntries().back(), is moved into that folder.
        const kit::Folder folder = history->createFolder(name.toStdString(), 263);
        add(name.toStdString());
        history->moveEntry(history->allEntries().back().id, folder.id);
    }
    make();
    render("strip-hostile");
    QWidget* w = controller->window();
    EXPECT_TRUE(w->rect().contains(controller->trashChip()->geometry())) << "the trash chip stays in the window";
    HistoryCollectionRow* bar = controller->folderBar();
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_EQ(bar->itemRect(i).height(), 26) << i;
        // A chip wider than half the window would mean its name was not cut.
        EXPECT_LT(bar->itemRect(i).width(), w->width() / 2) << "a long name is cut, not a chip across the bar";
    }
    int checked = 0;
    for (QWidget* child : controller->collectionView()->viewport()->findChildren<QWidget*>()) {
        auto* card = dynamic_cast<zeduv::HistoryCardView*>(child);
        // Cards of an earlier load wait for deletion, hidden.
        if (!card || !card->isVisibleTo(controller->collectionView()->viewport())) continue;
        ++checked;
        const QRect inCard(QPoint(0, 0), card->size());
        EXPECT_TRUE(inCard.contains(card->textScrollView()->geometry()));
        EXPECT_LE(card->textLabel()->width(), card->textScrollView()->viewport()->width()) << "the text wraps, it never runs sideways";
    }
    // At least three visible cards must have been checked, so the loop cannot pass by skipping
    // them all.
    EXPECT_GE(checked, 3);
}
