// The language cycle strip: empty state, chips and arrows, highlight, clicks, drags, rows,
// notice, caption flash, removal animations and Reduce Motion.
#include "LanguagesTestSupport.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLScrollView.h"
#include "Zeduv/Languages/BorderlessTextButton.h"
#include "Zeduv/Languages/InvitationChip.h"
#include "Zeduv/Languages/LanguageCycleChip.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "support/RenderPng.h"

#include <QLabel>
#include <QPointer>

using namespace zeduv;
using namespace langtest;
using Language = LanguageCycleStripView::Language;
using Codes = std::vector<std::string>;

namespace {

// Exercises the language cycle strip through a Strip fixture that owns one view, sizes it to its
// own heightForWidth and drives it with synthetic mouse events, accessible presses and the
// advancing test clock. langs turns codes into Language entries with fixed display names, and
// separatorTexts and highlights flatten the strip's arrows and chips into lists that compare in
// one check. setPicked is the one call each test uses to change the chips; the tests pass true as
// its second argument when a language is being removed, which is when ghosts and number flashes
// appear. The strip reports clicks, drags and dismissals only through onRemove, onActivate,
// onReorder and onMigrationDismissed, which the tests record. Renders builds fresh strips on a
// backdrop and saves PNGs.
std::vector<Language> langs(const Codes& codes) {
    std::vector<Language> out;
    // Codes without a fixed name get the code followed by -name, so any code yields a Language.
    for (const auto& c : codes) out.push_back({c, QString::fromStdString(c == "en" ? "English" : c == "de" ? "Deutsch" : c == "fr" ? "Français" : c == "uk" ? "Українська" : c + "-name")});
    return out;
}

QStringList separatorTexts(const LanguageCycleStripView& strip) {
    QStringList out;
    for (auto* s : strip.separators()) out << s->text();
    return out;
}

// Records isFirst for each chip in order, the flag the tests treat as the highlight.
std::vector<bool> highlights(const LanguageCycleStripView& strip) {
    std::vector<bool> out;
    for (auto* c : strip.chips()) out.push_back(c->isFirst());
    return out;
}

class Strip : public ViewTest {
protected:
    // Sized twice around processEvents: heightForWidth is read again once the strip has been shown
    // and laid out, so the final height matches its chips.
    void show(int width = 460) {
        strip.resize(width, strip.heightForWidth(width));
        strip.show();
        QApplication::processEvents();
        strip.resize(width, strip.heightForWidth(width));
        QApplication::processEvents();
    }
    // Drags a chip by a translation with real mouse events.
    void drag(LanguageCycleChip* chip, QPointF by) {
        // The drag starts at the chip's centre in its own coordinates.
        const QPointF start(chip->width() / 2.0, chip->height() / 2.0);
        sendMouse(chip, QEvent::MouseButtonPress, start);
        const QPointF global = chip->mapToGlobal(start);
        // Four equal moves with the left button held reach the target, so the chip sees
        // intermediate positions rather than one jump.
        for (int step = 1; step <= 4; ++step) {
            const QPointF g = global + by * (step / 4.0);
            // Each global point is mapped back through the chip, so local positions stay right if
            // the chip moves during the drag.
            QMouseEvent move(QEvent::MouseMove, chip->mapFromGlobal(g), g, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(chip, &move);
        }
        const QPointF end = global + by;
        // The release carries the left button as the cause and no buttons still held, at the final
        // global point.
        QMouseEvent release(QEvent::MouseButtonRelease, chip->mapFromGlobal(end), end, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(chip, &release);
    }
    // A fresh, empty strip for every test.
    LanguageCycleStripView strip;
};

}  // namespace

TEST_F(Strip, EmptyListShowsTheDashedStateWithoutCaptionOrBorder) {
    show();
    EXPECT_TRUE(strip.isEmptyState());
    EXPECT_TRUE(strip.showsDashedBorder());
    EXPECT_FALSE(strip.isCaptionVisible());
    EXPECT_FALSE(strip.chipScroll()->isVisibleTo(&strip));
    EXPECT_EQ(strip.borderColor().alpha(), 0);
    // While empty the chip host height is a disengaged optional rather than zero.
    EXPECT_FALSE(strip.chipHostHeight().has_value());
    EXPECT_EQ(strip.emptyTitle()->text(), Lq("onboarding.language.strip.emptyTitle"));
    EXPECT_TRUE(strip.emptyDetail()->isVisibleTo(&strip));
}

// One language with the invitation on: the lone chip is followed by the return arrow and then the
// invitation, and the border takes the colour at 0.3 alpha; a second language drops the invitation
// and leaves one 26-high row.
TEST_F(Strip, OneLanguageWithTheInvitationThenASecondOneDropsIt) {
    strip.showsInvitation = true;
    strip.setPicked(langs({"en"}), false);
    show();
    ASSERT_EQ(strip.chips().size(), 1u);
    EXPECT_EQ(separatorTexts(strip), QStringList{"↩"});
    ASSERT_NE(strip.invitation(), nullptr);
    EXPECT_EQ(strip.invitation()->label(), "+  " + Lq("settings.language.invite"));
    EXPECT_GT(strip.invitation()->x(), strip.separators()[0]->x());
    EXPECT_EQ(strip.borderColor(), [] { QColor c = hexColor("#a76cff"); c.setAlphaF(0.3); return c; }());
    strip.setPicked(langs({"en", "de"}), false);
    EXPECT_EQ(strip.invitation(), nullptr);
    EXPECT_EQ(strip.chipHostHeight(), 26);
}

TEST_F(Strip, ArrowsHighlightAndCaptionFollowTheActiveCode) {
    struct Case {
        std::optional<std::string> active;
        std::vector<bool> highlighted;
        QString captionName;
    };
    // No active code highlights the first chip, fr highlights the third, and the unknown zz
    // highlights none while the caption falls back to the first language's name.
    for (const Case& c : {Case{std::nullopt, {true, false, false}, "English"}, Case{"fr", {false, false, true}, "Français"},
                          Case{"zz", {false, false, false}, "English"}}) {
        strip.activeCode = c.active;
        strip.setPicked(langs({"en", "de", "fr"}), false);
        // An arrow between neighbouring chips and the return arrow after the last, for every case.
        EXPECT_EQ(separatorTexts(strip), (QStringList{"→", "→", "↩"}));
        EXPECT_EQ(highlights(strip), c.highlighted) << c.active.value_or("none");
        EXPECT_EQ(strip.captionLabel()->plain(), Lq("onboarding.language.strip.caption", {c.captionName.toStdString(), "Super+Shift+L"}));
        // The caption's plain text locates the name so its colour can be checked at that offset.
        const int at = strip.captionLabel()->plain().indexOf(c.captionName);
        EXPECT_EQ(colorAt(strip.captionLabel()->text(), at), hexColor("#c9a6ff"));
    }
    // The highlighted chip in the accent, the others plain.
    EXPECT_EQ(strip.chips()[0]->fillColor(), hexColor("#332e5e"));
    // With no active code the first chip takes the accent fill and dark name, and its accessible
    // text adds stop 1 and the first-language text.
    strip.activeCode.reset();
    strip.setPicked(langs({"en", "de", "fr"}), false);
    EXPECT_EQ(strip.chips()[0]->fillColor(), hexColor("#a76cff"));
    EXPECT_EQ(strip.chips()[0]->nameColor(), hexColor("#1b0d33"));
    EXPECT_EQ(strip.chips()[0]->accessibilityText(),
              "English, " + Lq("onboarding.language.a11y.stop", {"1"}) + ", " + Lq("onboarding.language.a11y.first"));
}

TEST_F(Strip, AClickNearTheCrossRemovesAndElsewhereActivates) {
    Codes removed, activated;
    strip.onRemove = [&](const std::string& c) { removed.push_back(c); };
    strip.onActivate = [&](const std::string& c) { activated.push_back(c); };
    strip.setPicked(langs({"en", "de"}), false);
    show();
    LanguageCycleChip* chip = strip.chips()[1];
    const QRectF cross = chip->removeRect();
    // Clicks 3.5 and 6 points left of the cross: the first lands within the cross's reach and
    // removes de, the second activates it.
    click(chip, QPointF(cross.left() - 3.5, cross.center().y()));  // within 4 pt
    click(chip, QPointF(cross.left() - 6, cross.center().y()));    // outside
    EXPECT_EQ(removed, Codes{"de"});
    EXPECT_EQ(activated, Codes{"de"});
    // The accessibility press removes.
    accessiblePress(chip);
    EXPECT_EQ(removed, (Codes{"de", "de"}));
    // Without an owner's activate the chips have none.
    strip.onActivate = nullptr;
    strip.setPicked(langs({"en"}), false);
    // With onActivate cleared, a click on the chip body at (4, 13) records nothing, so activated
    // still holds one entry.
    click(strip.chips()[0], QPointF(4, 13));
    EXPECT_EQ(activated, Codes{"de"});
}

TEST_F(Strip, RemovingAChipFromItsOwnCrossLetsItGoLater) {
    // The owner unticks at once, from inside the chip's mouse handler.
    strip.onRemove = [&](const std::string& code) {
        auto picked = strip.picked();
        std::erase_if(picked, [&](const Language& l) { return l.code == code; });
        strip.setPicked(picked, true);
    };
    strip.setPicked(langs({"en", "de", "fr"}), false);
    show();
    QPointer<LanguageCycleChip> chip = strip.chips()[1];
    click(chip, chip->removeRect().center());
    EXPECT_FALSE(chip.isNull());  // still alive inside the event it handled
    EXPECT_EQ(strip.chips().size(), 2u);
    // Flushing deferred deletes destroys the removed chip, which the QPointer then reports as
    // null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip.isNull());
}

TEST_F(Strip, DraggingTheLastChipLeftOfTheFirstReordersOnRelease) {
    std::vector<Codes> orders;
    strip.onReorder = [&](const Codes& codes) { orders.push_back(codes); };
    strip.setPicked(langs({"en", "de", "fr"}), false);
    show();
    LanguageCycleChip* first = strip.chips()[0];
    LanguageCycleChip* third = strip.chips()[2];
    // The offset is the distance from the third chip's centre to the first's, plus 8 more to the
    // left, so the dragged centre ends just before the first chip.
    const QPointF by(QRectF(first->geometry()).center().x() - QRectF(third->geometry()).center().x() - 8, 0);
    drag(third, by);
    // One onReorder call with fr moved to the front, and visualOrder shows that order before the
    // owner answers.
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], (Codes{"fr", "en", "de"}));
    EXPECT_EQ(strip.visualOrder(), (Codes{"fr", "en", "de"}));
    // The strip never changes its picks by itself; the owner answers.
    strip.setPicked(langs(orders[0]), false);
    // 200 ms lets any slides finish before the next drag.
    driver->advance(200);
    // A drag that ends where it began calls nothing.
    drag(strip.chips()[1], QPointF(14, 0));
    EXPECT_EQ(orders.size(), 1u);
}

TEST_F(Strip, InsertionIndexCountsEarlierRowsAndLeftNeighbours) {
    const std::vector<QPointF> others{{20, 13}, {120, 13}, {20, 45}};
    // A point counts every other centre in an earlier row or to its left in the same row. Here
    // (10, 20) is 7 off y 13, same row, left of both, giving 0; (60, 13) passes only (20, 13),
    // giving 1; (10, 45) is below both y-13 centres and left of (20, 45), giving 2.
    EXPECT_EQ(LanguageCycleStripView::insertionIndex({10, 20}, others), 0u);
    EXPECT_EQ(LanguageCycleStripView::insertionIndex({60, 13}, others), 1u);
    // 13 points off y 13 still counts as that row, so both centres there are to its left; (20,
    // 45), 19 off, is a later row.
    EXPECT_EQ(LanguageCycleStripView::insertionIndex({200, 26}, others), 2u);  // 13 pt off: same row
    EXPECT_EQ(LanguageCycleStripView::insertionIndex({10, 45}, others), 2u);   // a row below the first
}

TEST_F(Strip, ChipsWrapToTwoRowsAndScrollOnOneRowBeyond) {
    strip.setPicked(langs({"en", "de", "fr"}), false);
    show(900);
    EXPECT_EQ(strip.chipHostHeight(), 26);
    EXPECT_FALSE(strip.hasEdgeFade());
    const auto chipW = [&](int k) { return strip.chips()[k]->sizeHint().width(); };
    const auto sepW = [&](int k) { return strip.separators()[k]->sizeHint().width(); };
    // Room for the first two chips: the third wraps below them.
    const int twoRows = 28 + chipW(0) + sepW(0) + 12 + chipW(1) + 2;
    show(twoRows);
    EXPECT_EQ(strip.chipHostHeight(), 58);
    EXPECT_EQ(strip.chips()[2]->y(), 32);
    EXPECT_EQ(strip.chips()[2]->x(), 0);
    EXPECT_EQ(strip.chipScroll()->height(), 58);
    EXPECT_EQ(strip.height(), strip.heightForWidth(twoRows));
    // Room for one chip a row would need three rows: one line that scrolls, faded at its edges.
    show(28 + chipW(0) + 4);
    EXPECT_EQ(strip.chipHostHeight(), 26);
    EXPECT_TRUE(strip.hasEdgeFade());
    EXPECT_EQ(strip.chips()[2]->y(), 0);
    EXPECT_GT(strip.chipHost()->width(), strip.chipScroll()->viewport()->width());
}

TEST_F(Strip, TheNoticeRowSitsAboveTheChipsAndItsButtonHidesIt) {
    int dismissed = 0;
    strip.onMigrationDismissed = [&] { ++dismissed; };
    strip.setPicked(langs({"en", "de"}), false);
    show();
    const int chipsTop = strip.chipScroll()->y();
    // Without a notice the chips start 12 from the top.
    EXPECT_EQ(chipsTop, 12);
    strip.migrationNotice = QStringLiteral("Français was added to your languages.");
    strip.setPicked(langs({"en", "de"}), false);
    show();
    ASSERT_TRUE(strip.isNoticeShown());
    QColor notice = hexColor("#5ea8ff");
    notice.setAlphaF(0.35);
    EXPECT_EQ(strip.borderColor(), notice);
    EXPECT_EQ(strip.noticeText(), "Français was added to your languages.");
    // The button's parent is the notice row, which sits 12 from the top with the chips 12 below
    // it.
    QWidget* row = strip.noticeButton()->parentWidget();
    EXPECT_EQ(strip.chipScroll()->y(), row->y() + row->height() + 12);
    EXPECT_EQ(row->y(), 12);
    // Dismissing calls onMigrationDismissed once, clears migrationNotice and moves the chips back
    // to 12 without touching them.
    strip.noticeButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(strip.isNoticeShown());
    EXPECT_FALSE(strip.migrationNotice.has_value());
    EXPECT_EQ(strip.chipScroll()->y(), 12);
    EXPECT_EQ(strip.chips().size(), 2u);
}

TEST_F(Strip, ACaptionFlashLastsItsTimeAndASecondOneRestartsIt) {
    strip.setPicked(langs({"en", "de"}), false);
    show();
    const QString normal = strip.captionLabel()->plain();
    // The flash shows a dot and two spaces in the first colour, then the text from offset 3 in the
    // second, for 3 seconds.
    strip.flashCaption("first", hexColor("#ffd257"), hexColor("#ffecb8"), 3);
    EXPECT_EQ(strip.captionLabel()->plain(), "●  first");
    EXPECT_EQ(colorAt(strip.captionLabel()->text(), 0), hexColor("#ffd257"));
    EXPECT_EQ(colorAt(strip.captionLabel()->text(), 3), hexColor("#ffecb8"));
    driver->advance(2999);
    EXPECT_EQ(strip.captionLabel()->plain(), "●  first");
    // 2999 ms still shows the flash and 1 ms more, 3000 in all, restores the caption.
    driver->advance(1);
    EXPECT_EQ(strip.captionLabel()->plain(), normal);

    strip.flashCaption("one", Qt::yellow, Qt::white, 3);
    driver->advance(2000);
    // A second flash at 2000 ms restarts the timer, so the caption still shows it 2000 ms later
    // and returns only 3000 ms after it began.
    strip.flashCaption("two", Qt::yellow, Qt::white, 3);
    driver->advance(2000);
    EXPECT_EQ(strip.captionLabel()->plain(), "●  two");
    driver->advance(1000);
    EXPECT_EQ(strip.captionLabel()->plain(), normal);
}

TEST_F(Strip, ANewOrderOfTheSameLanguagesKeepsTheChipsAndSlidesThem) {
    strip.setPicked(langs({"en", "de", "fr"}), false);
    show();
    // The chip widgets are kept so the same pointers can be compared after the new order.
    const auto before = strip.chips();
    const QRect enFrame = before[0]->geometry();
    strip.setPicked(langs({"fr", "en", "de"}), false);
    EXPECT_EQ(strip.chips(), before);
    EXPECT_EQ(strip.chip("fr")->number(), 1);
    EXPECT_TRUE(strip.chip("fr")->isFirst());
    // Right after setPicked, en still sits at its old frame, then slides right over the next 190
    // ms.
    EXPECT_EQ(strip.chip("en")->pos(), enFrame.topLeft());  // on its way
    driver->advance(90);
    EXPECT_GT(strip.chip("en")->x(), enFrame.x());
    driver->advance(100);
    // It settles after fr, a 6 gap, the first arrow and another 6.
    EXPECT_EQ(strip.chip("en")->x(), strip.chip("fr")->width() + 6 + strip.separators()[0]->width() + 6);
}

TEST_F(Strip, RemovingAMiddleLanguageFadesAGhostAndFlashesTheLaterNumbers) {
    strip.setPicked(langs({"en", "de", "fr", "uk"}), false);
    show(900);
    const QRect deFrame = strip.chip("de")->geometry();
    strip.setPicked(langs({"en", "fr", "uk"}), true);
    // A widget counts as known if it is one of the strip's current chips or arrows.
    const auto known = [&](QWidget* w) {
        for (auto* c : strip.chips())
            if (c == w) return true;
        for (auto* s : strip.separators())
            if (s == w) return true;
        return false;
    };
    std::vector<QWidget*> ghosts;
    // Any other visible direct child of the host is taken as the removal ghost, and there must be
    // exactly one.
    for (QWidget* w : strip.chipHost()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(strip.chipHost()) && !known(w)) ghosts.push_back(w);
    ASSERT_EQ(ghosts.size(), 1u);
    QPointer<QWidget> ghost = ghosts[0];
    // The ghost takes de's old frame while the later chips slide into place.
    EXPECT_EQ(ghost->geometry(), deFrame);
    // The later chips start where they were and slide one place on; their numbers flash.
    EXPECT_GT(strip.chip("fr")->x(), deFrame.x());
    EXPECT_EQ(strip.chip("fr")->numberColor(), hexColor("#c9a6ff"));
    EXPECT_EQ(strip.chip("uk")->numberColor(), hexColor("#c9a6ff"));
    EXPECT_NE(strip.chip("en")->numberColor(), hexColor("#c9a6ff"));  // the highlighted chip never flashes
    // At 200 ms fr has reached de's old x; at 210 ms the ghost is gone once deferred deletes are
    // flushed.
    driver->advance(200);
    EXPECT_EQ(strip.chip("fr")->x(), deFrame.x());
    driver->advance(10);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ghost.isNull());
    // By 1110 ms the flashed numbers are back in their resting colour.
    driver->advance(900);
    EXPECT_EQ(strip.chip("fr")->numberColor(), hexColor("#8f87bd"));
}

TEST_F(Strip, ReduceMotionRemovesWithoutGhostSlideOrFlash) {
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    strip.setPicked(langs({"en", "de", "fr"}), false);
    show(900);
    const QRect deFrame = strip.chip("de")->geometry();
    strip.setPicked(langs({"en", "fr"}), true);
    // fr takes de's old x at once and its number stays in the resting colour.
    EXPECT_EQ(strip.chip("fr")->x(), deFrame.x());
    EXPECT_EQ(strip.chip("fr")->numberColor(), hexColor("#8f87bd"));
    // No ghost: every visible child is a chip or an arrow.
    std::size_t visible = 0;
    for (QWidget* w : strip.chipHost()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(strip.chipHost())) ++visible;
    // Two chips and their two arrows make four visible children, leaving no room for a ghost.
    EXPECT_EQ(visible, 4u);
    // A reorder also jumps straight to its end, and flashNumber leaves the number in its resting
    // colour.
    strip.setPicked(langs({"fr", "en"}), false);
    EXPECT_EQ(strip.chip("fr")->x(), 0);
    strip.chip("en")->flashNumber();
    EXPECT_EQ(strip.chip("en")->numberColor(), hexColor("#8f87bd"));
}

TEST_F(Strip, Renders) {
    // Each shot gets a new strip with handles and the invitation on, then the given setup, and is
    // sized twice like show with 32 of margin around it.
    const auto render = [](const std::function<void(LanguageCycleStripView&)>& setUp, const char* name, int width = 460) {
        Backdrop backdrop;
        auto* strip = new LanguageCycleStripView;
        strip->showsHandles = true;
        strip->showsInvitation = true;
        setUp(*strip);
        backdrop.add(strip);
        backdrop.resize(width + 32, strip->heightForWidth(width) + 32);
        backdrop.show();
        QApplication::processEvents();
        backdrop.resize(width + 32, strip->heightForWidth(width) + 32);
        QApplication::processEvents();
        auto shots = testsupport::renderPng(backdrop, "languages", name);
        EXPECT_FALSE(shots.dark.isNull()) << name;
    };
    // Empty, one language with the invitation, three chips, wrapped to two rows at 420, scrolling
    // at 260, with a notice, and with a caption flash.
    render([](auto&) {}, "strip-empty");
    render([](auto& s) { s.setPicked(langs({"en"}), false); }, "strip-invite");
    render([](auto& s) { s.setPicked(langs({"en", "de", "uk"}), false); }, "strip-three");
    render([](auto& s) { s.setPicked(langs({"en", "de", "uk", "fr"}), false); }, "strip-two-rows", 420);
    render([](auto& s) { s.setPicked(langs({"en", "de", "uk", "fr", "es", "it", "pl", "pt"}), false); }, "strip-scrolling",
           260);
    render(
        [](auto& s) {
            s.migrationNotice = QStringLiteral("Français was added to your languages because dictation was set to it.");
            s.setPicked(langs({"en", "fr"}), false);
        },
        "strip-notice");
    render(
        [](auto& s) {
            s.setPicked(langs({"de"}), false);
            s.flashCaption("Deutsch is your only language. Add another before removing it.", hexColor("#ffd257"),
                           hexColor("#ffecb8"), 3);
        },
        "strip-flash");
}
