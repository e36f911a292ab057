// The history targets: nine sample cards with measurement lines, the folder bar's chips, the
// search field and the four empty states, each on a dark canvas of the kit's surface1.
#include "kit/TranscriptionEntry.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQAConsole.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQANumbers.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "Zeduv/DesignReview/DesignQASamples.h"
#include "Zeduv/DesignReview/DesignQASession.h"
#include "Zeduv/History/CardGlyphButton.h"
#include "Zeduv/History/FolderAddChipView.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/HistoryIndicatorButton.h"
#include "Zeduv/History/HistoryVariantChip.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace zeduv::DesignQARenderer {

namespace N = DesignQANumbers;

namespace {

// The dark value of surface1, fixed: the history strip is always dark.
QColor historyCanvasColor() { return QColor(23, 20, 50); }

// Returns a raw pointer that each caller wraps in unique_ptr; the views placed on the canvas
// become its Qt children and are deleted with it.
DesignQACanvas* historyCanvas(double width, double height) {
    auto* canvas = new DesignQACanvas(width, height, historyCanvasColor());
    Appearance::setChoice(canvas, Appearance::Choice::dark);
    return canvas;
}

// A fixed id in the store's form, so nothing in a picture depends on chance.
std::string sampleID(int n) {
    // For n 7 the last group prints as 000000000007, which gives a 36-character id; 40 bytes hold
    // it and its terminator.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "0A11CE00-0000-4000-8000-%012d", n);
    return buffer;
}

// A frame in the coordinates of `ancestor` (any view of the same window).
QRectF frameIn(const QWidget* view, const QWidget* ancestor) {
    // Both origins are mapped to the shared window, so their difference is the view's offset
    // inside `ancestor` even when `ancestor` is not the direct parent.
    const QPoint origin = view->mapTo(view->window(), QPoint(0, 0)) - ancestor->mapTo(ancestor->window(), QPoint(0, 0));
    return QRectF(origin, QSizeF(view->size()));
}

// A frame inside a view of the given height, with y counted up from its bottom edge.
QRectF yUp(const QRectF& r, double height) { return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height()); }

std::string rectText(const QRectF& r) { return N::rectText(r.x(), r.y(), r.width(), r.height()); }

// One card's sample: secondsAgo counts back from the session's now, and audio false leaves the
// card without the placeholder recording.
struct SampleCard {
    std::string text;
    std::optional<std::string> rawText;
    double secondsAgo = 0;
    bool formatted = false;  // by the sample model, with formattedStyle
    std::string formattedStyle;
    std::string engine;
    bool audio = true;
};

// Builds in a fixed order: size and hue, audio, beforeEntry, the entry, then states. Card 9 sets
// its trash state in beforeEntry, so the card already has it when setEntry runs.
HistoryCardView* makeCard(int n, const SampleCard& sample, const std::function<void(HistoryCardView&)>& beforeEntry,
                          const std::function<void(kit::TranscriptionEntry&)>& adjustEntry,
                          const std::function<void(HistoryCardView&)>& states) {
    auto* card = new HistoryCardView;
    card->resize(HistoryCardView::itemSize);
    card->setCardHue(0);
    if (sample.audio) card->audioURL = DesignQASession::current().placeholderAudio();
    if (beforeEntry) beforeEntry(*card);
    const auto now = DesignQASession::current().now();
    kit::TranscriptionEntry entry;
    entry.id = sampleID(n);
    entry.text = sample.text;
    entry.rawText = sample.rawText;
    // The timestamp counts back from the session's now: secondsAgo 3600 gives one hour before it.
    entry.timestamp = kit::HistoryDate::fromTimePoint(
        now - std::chrono::duration_cast<kit::HistoryDate::TimePoint::duration>(std::chrono::duration<double>(sample.secondsAgo)));
    if (sample.formatted) {
        entry.formattedByModel = DesignQASamples::modelName;
        entry.formattedByStyle = sample.formattedStyle;
    }
    entry.engine = sample.engine;
    // adjustEntry runs after every field above is set, so it can override them, as card 1 does
    // with its pin and card 4 with its failed formatting.
    if (adjustEntry) adjustEntry(entry);
    card->setEntry(entry);
    if (states) states(*card);
    return card;
}

// Each card covers a case that printHistoryCardMeasurements checks by index: index 0 is card 1,
// index 5 is card 6, index 7 is card 8 and index 8 is card 9.
std::vector<HistoryCardView*> makeSampleCards() {
    const auto now = DesignQASession::current().now();
    std::vector<HistoryCardView*> cards;
    // 1
    cards.push_back(makeCard(1,
                             {"Let's move the launch review to Thursday at 3pm and invite the platform team as well.",
                              "lets move the launch review to thursday at 3 and invite the platform team as well", 0, true,
                              "Письмо", "cloud"},
                             {}, [](kit::TranscriptionEntry& e) { e.isPinned = true; },
                             [](HistoryCardView& c) {
                                 // Card 1 is pinned both in its entry and on the view, and it is
                                 // the only selected card.
                                 c.setCardSelected(true);
                                 c.setPinned(true);
                             }));
    // 2
    cards.push_back(makeCard(2,
                             {"ну и потом надо будет запушить изменения в основную ветку до пятницы", std::nullopt, 3600,
                              true, "Заметка", "Whisper Small"},
                             {}, {},
                             [](HistoryCardView& c) {
                                 c.setCardSelected(false);
                                 c.setFolderBadge(kit::FolderBadge{"Work", 210});
                                 c.setPinned(false);
                             }));
    // 3
    cards.push_back(makeCard(3,
                             {"the cloud dropped out halfway through this one", std::nullopt, 7200, false, "",
                              "cloud\u2192Whisper Small"},
                             {}, {},
                             [](HistoryCardView& c) {
                                 c.setCardSelected(false);
                                 c.setPinned(false);
                             }));
    // 4
    cards.push_back(makeCard(4,
                             {"quick note to self the onboarding copy still says beta remove that before release",
                              std::nullopt, 90000, false, "", "cloud"},
                             {}, [](kit::TranscriptionEntry& e) { e.formattingFailed = true; },
                             [](HistoryCardView& c) {
                                 c.setCardSelected(false);
                                 c.setPinned(false);
                             }));
    // 5: built in Russian, from a language override that lives in memory only.
    {
        // The override lasts until this block closes, so only card 5 is built under it.
        Localization::ScopedLanguage russian("ru");
        cards.push_back(makeCard(5,
                                 {"проверяем как ведёт себя строка когда время длинное а иконок три", std::nullopt, 864000,
                                  true, "Письмо", "cloud"},
                                 {}, {},
                                 [](HistoryCardView& c) {
                                     c.setCardSelected(false);
                                     c.setFolderBadge(kit::FolderBadge{"Персональное", 40});
                                     c.setPinned(false);
                                 }));
    }
    // 6
    cards.push_back(makeCard(6,
                             {"Pasted text with no recording attached.", "pasted text with no recording attached", 0, false,
                              "", "cloud", false},
                             {}, {},
                             [](HistoryCardView& c) {
                                 c.setCardSelected(false);
                                 c.setPinned(false);
                             }));
    // 7
    cards.push_back(makeCard(7,
                             {"попробуем перевести этот кусок еще раз с большой моделью", std::nullopt, 200000, false, "",
                              "cloud"},
                             {}, {},
                             [](HistoryCardView& c) {
                                 c.setFolderBadge(kit::FolderBadge{"Notes", 150});
                                 // Card 7 leaves selection and pin at the view's defaults and
                                 // shows the retrying state.
                                 c.setRetrying(true);
                             }));
    // 8
    cards.push_back(makeCard(8,
                             {"re-formatting this one right now", "re formatting this one right now", 0, true, "Письмо",
                              "cloud"},
                             {}, {}, [](HistoryCardView& c) { c.setRestyling(true); }));
    // 9: the trash look comes from the card's trash state; the entry itself has no deletion date.
    cards.push_back(makeCard(
        9, {"deleted entry still shows its indicators", std::nullopt, 300000, false, "", "cloud"},
        [now](HistoryCardView& c) {
            // The deletion is dated 172800 seconds, two days, before the session's now.
            c.setTrashState(HistoryCardView::TrashState{
                kit::HistoryDate::fromTimePoint(now - std::chrono::seconds(172800)), 30});
        },
        {}, {}));
    return cards;
}

// n is offset by 100, so chip ids stay apart from the card ids 1 to 9.
FolderChipView* folderChip(const std::string& name, double hue, bool selected, int n) {
    auto* chip = new FolderChipView;
    chip->folder = kit::Folder{sampleID(100 + n), name, hue, 0, false, false};
    chip->canDelete = true;
    chip->setName(QString::fromStdString(name));
    chip->setToolTip(QString());
    chip->updateColors();
    chip->updateSelectionAppearance();
    chip->setSelected(selected);
    // The selection appearance is refreshed again after setSelected, so the chip is drawn in its
    // chosen state.
    chip->updateSelectionAppearance();
    // The name is measured in the display font and rounded up, then 30 is added: a name 40.2 wide
    // gives a chip 71 wide.
    const double nameWidth = std::ceil(QFontMetricsF(VLFont::display(11.5, 700)).horizontalAdvance(QString::fromStdString(name)));
    chip->resize(int(nameWidth) + 30, 28);
    return chip;
}

}  // namespace

void renderHistoryCards() {
    // The cards have no parent until place makes them children of the canvas, which owns them from
    // then on.
    std::vector<HistoryCardView*> cards = makeSampleCards();
    const double cardW = HistoryCardView::itemSize.width();
    const double cardH = HistoryCardView::itemSize.height();
    // Cards sit 13 apart. With nine cards the canvas is 9 × pitch + 22 wide, which leaves 22 at
    // the left and 13 after the last card.
    const double pitch = cardW + 13;
    // The height leaves 20 below and 20 above the cards; the y of 20 passed to place counts up
    // from the bottom edge.
    std::unique_ptr<DesignQACanvas> canvas(historyCanvas(double(cards.size()) * pitch + 22, cardH + 40));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        Appearance::setChoice(cards[i], Appearance::Choice::dark);
        canvas->place(cards[i], 22 + pitch * double(i), 20, cardW, cardH);
    }
    DesignQACapture::showUnmapped(*canvas);
    // Everything is shown and settled before measuring, so the printed frames are the laid-out,
    // finished ones; capture repeats both steps before it paints.
    DesignQACapture::finish();
    DesignQAConsole::line("[DesignQA] historycard: live grid geometry cardW=" + N::shortest(cardW) + " cardH=" + N::shortest(cardH) +
          " (HistoryWindowController's real values, not a QA approximation)");
    printHistoryCardMeasurements(cards);
    DesignQACapture::capture(*canvas, "historycard-dark.png");
}

void printHistoryCardMeasurements(const std::vector<HistoryCardView*>& cards) {
    // Fewer than nine cards prints nothing, because the checks below index cards 1, 6, 8 and 9.
    if (cards.size() < 9) return;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const HistoryCardView& card = *cards[i];
        const auto kinds = card.debugVisibleIndicatorKinds();
        const auto& buttons = card.indicatorButtons();
        std::string list;
        // Kinds and buttons are paired only up to the shorter of the two lists.
        for (std::size_t k = 0; k < std::min(kinds.size(), buttons.size()); ++k) {
            if (k) list += ", ";
            list += kinds[k];
            if (buttons[k]->isWarning()) list += "[warn]";
        }
        DesignQAConsole::line("[DesignQA] card " + std::to_string(i + 1) + ": indicators=[" + list +
              "] audioToggleHidden=" + N::trueFalse(card.audioToggleButton()->isHidden()) +
              " footerGap=" + N::fixed(card.footerGap(), 1));
        const KitLabel* time = card.timeLabel();
        const double width = time->width();
        // The text's measured width, rounded up, is set against the width the label was given.
        const double intrinsic = std::ceil(QFontMetricsF(time->font()).horizontalAdvance(time->text()));
        // Counts as truncated only when the frame is more than half a point narrower than the
        // text: a frame of 80.0 against 81.0 is truncated, and 80.6 against 81.0 is not.
        DesignQAConsole::line("  time label: frame.width=" + N::fixed(width, 2) + " intrinsic=" + N::fixed(intrinsic, 2) +
              " truncated=" + N::yesNo(width + 0.5 < intrinsic));
    }
    const HistoryCardView& card1 = *cards[0];
    const HistoryCardView& card6 = *cards[5];
    const HistoryCardView& card8 = *cards[7];
    const HistoryCardView& card9 = *cards[8];
    DesignQAConsole::line("[DesignQA] check4: card1(audio-bearing) audioToggleHidden=" + N::trueFalse(card1.audioToggleButton()->isHidden()) +
          " footerGap=" + N::fixed(card1.footerGap(), 1) +
          "  |  card6(audio-less) audioToggleHidden=" + N::trueFalse(card6.audioToggleButton()->isHidden()) +
          " retranscribeHidden=" + N::trueFalse(card6.retranscribeButton()->isHidden()) +
          " footerGap=" + N::fixed(card6.footerGap(), 1) +
          " chip.minX-in-footer=" + N::fixed(frameIn(card6.variantChip(), card6.footerRow()).left(), 2));
    // The check is true only when the button has a fill equal to cardControlActive, resolved for
    // that same button so both use its appearance.
    const auto fill = card8.restyleButton()->fillColor();
    const QColor active = VLColor::cardControlActive().resolve(card8.restyleButton());
    DesignQAConsole::line("[DesignQA] check5: card 8 footerGap=" + N::fixed(card8.footerGap(), 1) +
          " audioToggleHidden=" + N::trueFalse(card8.audioToggleButton()->isHidden()) +
          " retranscribeHidden=" + N::trueFalse(card8.retranscribeButton()->isHidden()) +
          " restyleButton.background==cardControlActive=" + N::trueFalse(fill && *fill == active));
    // The card's frames as the design measures them: y up from the card's bottom edge, so
    // the status line under the footer has the smaller y.
    const QRectF footer = yUp(frameIn(card9.footerRow(), &card9), card9.height());
    const QRectF status = yUp(frameIn(card9.trashStatusLabel(), &card9), card9.height());
    // After yUp, footer.top() is the footer's lower edge and status.bottom() is the status label's
    // upper edge: a footer starting at 30 over a status reaching 24 gives 6, and a negative value
    // means they overlap.
    const double verticalGap = footer.top() - status.bottom();
    DesignQAConsole::line("[DesignQA] check6: card 9 footerGap=" + N::fixed(card9.footerGap(), 1) +
          " audioToggleHidden=" + N::trueFalse(card9.audioToggleButton()->isHidden()) +
          " restoreHidden=" + N::trueFalse(card9.restoreButton()->isHidden()) +
          " statusLabelHidden=" + N::trueFalse(card9.trashStatusLabel()->isHidden()) + " footerRow=" + rectText(footer) +
          " trashStatusLabel=" + rectText(status) + " verticalGap=" + N::fixed(verticalGap, 2) +
          " overlap=" + N::yesNo(verticalGap < 0));
    const double W = footer.width();
    const double restyleMinX = frameIn(card9.restyleButton(), card9.footerRow()).left();
    const double countMaxX = frameIn(card9.countLabel(), card9.footerRow()).right();
    // The gap right of where the row would end if it stopped one footerGap before the hidden
    // restyle button: W 300, minX 260 and gap 8 give 300 - 252 = 48.
    const double counterfactual = W - (restyleMinX - card9.footerGap());
    // The gap right of the count label: a maxX of 280 gives 20, so with the numbers above 28
    // points are closed.
    const double actual = W - countMaxX;
    DesignQAConsole::line("[DesignQA] Part B fix 1 (card 9 only): footerGap=" + N::fixed(card9.footerGap(), 1) +
          " restyleButton(hidden but still positioned).minX=" + N::fixed(restyleMinX, 2) +
          "  pre-fix counterfactual gap=" + N::fixed(counterfactual, 2) + "  actual (fixed) gap=" + N::fixed(actual, 2) +
          "  closed=" + N::fixed(counterfactual - actual, 2) + "pt");
}

void renderHistoryChips() {
    std::vector<QWidget*> chips;
    // Only All is selected, and the chip ids run on from 101.
    chips.push_back(folderChip("All", -1, true, 1));
    chips.push_back(folderChip("Work", 210, false, 2));
    chips.push_back(folderChip("Ideas", 320, false, 3));
    chips.push_back(folderChip("Notes", 150, false, 4));
    auto* add = new FolderAddChipView;
    add->resize(34, 28);
    chips.push_back(add);
    auto* trash = new TrashChipView;
    trash->setCount(3);
    // 78 wide, or as wide as its title and badge need in the fonts at hand: never cut.
    trash->resize(std::max(78, trash->sizeHint().width()), 28);
    chips.push_back(trash);

    std::unique_ptr<DesignQACanvas> canvas(historyCanvas(640, 68));
    double x = 22;
    for (QWidget* chip : chips) {
        Appearance::setChoice(chip, Appearance::Choice::dark);
        canvas->place(chip, x, 20);
        // Chips follow each other 9 apart, each at its own width.
        x += chip->width() + 9;
    }
    DesignQACapture::capture(*canvas, "historychips-dark.png");
}

void renderHistorySearch() {
    std::unique_ptr<DesignQACanvas> canvas(historyCanvas(640, 70));
    auto* field = new VLPillField(QStringLiteral("Search your words…"), QStringLiteral("magnifyingglass"));
    Appearance::setChoice(field, Appearance::Choice::dark);
    // The field is centred on the canvas: 140 + 360 + 140 = 640.
    canvas->place(field, 140, 20, 360, 30);
    DesignQACapture::capture(*canvas, "historysearch-dark.png");
}

void renderHistoryEmpty() {
    // One panel for each of the four states, in the order of the grid below.
    const HistoryEmptyStateView::State states[] = {
        HistoryEmptyStateView::FirstRun{},
        HistoryEmptyStateView::NoResults{"квартальный"},
        HistoryEmptyStateView::EmptyFolder{"Ideas", 320},
        HistoryEmptyStateView::EmptyTrash{},
    };
    std::unique_ptr<DesignQACanvas> canvas(historyCanvas(640, 340));
    for (int k = 0; k < 4; ++k) {
        auto* view = new HistoryEmptyStateView;
        view->resize(300, 150);
        Appearance::setChoice(view, Appearance::Choice::dark);
        view->configure(states[k]);
        // A two-by-two grid with even k in the left column and k / 2 choosing the row. Since y
        // counts up, states 0 and 1 sit at the bottom (y 20) and states 2 and 3 above them (y
        // 170), which leaves 20 free at the top of the 340-high canvas.
        canvas->place(view, k % 2 == 0 ? 20 : 320, 20 + 150 * (k / 2), 300, 150);
    }
    DesignQACapture::capture(*canvas, "historyempty-dark.png");
}

}  // namespace zeduv::DesignQARenderer
