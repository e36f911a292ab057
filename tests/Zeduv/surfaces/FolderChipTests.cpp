/*
 * Checks how folder hues become chip colours and how the folder chip and its add chip behave. The
 * FolderHue tests pass raw hues to FolderChipPalette and CardColorTheme and compare the colours
 * they return. Before each Chips test, the fixture brings up the Qt app and registers fonts. Each
 * test then drives a FolderChipView through its public folder, flags and callbacks, calls
 * updateColors or updateSelectionAppearance, and reads back colours, ring widths, sizes and the
 * menu from makeMenu. The menu is read by position: rename, colour submenu, set default,
 * separator, delete. The last test lays chips on a Backdrop and writes render images.
 */
#include "Zeduv/Foundation/L.h"
#include "Zeduv/History/CardColorTheme.h"
#include "Zeduv/History/FolderAddChipView.h"
#include "Zeduv/History/FolderChipPalette.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"
#include "Backdrop.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// Compares only the four colours the palette tests rely on; hueColor is not part of the
// comparison, so two palettes can match here while their hueColor differs.
bool samePalette(const FolderChipPalette& a, const FolderChipPalette& b) {
    return a.backgroundColor == b.backgroundColor && a.borderColor == b.borderColor && a.textColor == b.textColor &&
           a.swatchColor == b.swatchColor;
}

// Only the hue and the default flag vary, so every callback in these tests receives the same id
// and name and can be checked by that name.
kit::Folder folderWith(double hue, bool isDefault = false) {
    kit::Folder f;
    f.id = "F1";
    f.name = "Work & Play";
    f.hue = hue;
    f.isDefault = isDefault;
    return f;
}

class Chips : public ::testing::Test {
protected:
    // Runs before each test body, so the application and fonts exist before any chip widget is
    // built or measured.
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
    }
};

// Relies on the second menu action carrying a submenu, which is how makeMenu builds the menu for a
// chip that has a folder.
QList<QAction*> colorEntries(QMenu& menu) { return menu.actions()[1]->menu()->actions(); }

}  // namespace

TEST(FolderHue, WrapsModulo360AndNegativesAreNeutral) {
    // Each pair must give the same palette and accent. 360 and 0, 725 and 5, and 720.5 and 0.5
    // differ by whole turns of 360. The pairs -1 and -7, and -2 and -1, show that every negative
    // hue shares one neutral look.
    struct Pair {
        double a, b;
    } same[] = {{360, 0}, {725, 5}, {-1, -7}, {-2, -1}, {720.5, 0.5}};
    for (const Pair& p : same) {
        EXPECT_TRUE(samePalette(FolderChipPalette(p.a), FolderChipPalette(p.b))) << p.a << " vs " << p.b;
        EXPECT_EQ(CardColorTheme(p.a).accentColor, CardColorTheme(p.b).accentColor) << p.a;
    }
    const FolderChipPalette neutral(-1);
    EXPECT_EQ(neutral.backgroundColor, hexColor("#e9e4ff"));
    EXPECT_EQ(neutral.borderColor, hexColor("#a76cff"));
    EXPECT_EQ(neutral.textColor, hexColor("#1b0d33"));
    const FolderChipPalette red(0);
    // Hue 0 gives the usual fill of 62% saturation and 55% value; the loop in the next test holds
    // the saturation for every hue.
    EXPECT_NEAR(red.backgroundColor.hsvSaturationF(), 0.62, 0.01);
    EXPECT_NEAR(red.backgroundColor.valueF(), 0.55, 0.01);
    // The card theme uses translucent colours: a background alpha near 0.16, and a border alpha
    // near 0.22 even for a negative hue.
    EXPECT_NEAR(CardColorTheme(120).backgroundColor.alphaF(), 0.16, 0.01);
    EXPECT_NEAR(CardColorTheme(-2).borderColor.alphaF(), 0.22, 0.01);
    // Not a number, or endless: the neutral look instead of an invalid colour.
    for (double odd : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_TRUE(FolderChipPalette(odd).backgroundColor.isValid()) << odd;
    // NaN is expected to match the -1 palette exactly, not just to give a valid colour.
    EXPECT_TRUE(samePalette(FolderChipPalette(std::nan("")), neutral));
}

// The label reads on the fill at every hue (small text, 4.5:1); hues that read at the usual
// fill keep it, brighter ones get a darker fill of the same hue.
TEST(FolderHue, EveryHuesLabelReadsOnItsFill) {
    // Walks every whole hue from 0 to 359. The label must reach a 4.5:1 contrast, the fill keeps
    // its saturation, and any darkening stops at a value of 0.44 or above.
    for (int hue = 0; hue < 360; ++hue) {
        const FolderChipPalette p(hue);
        EXPECT_GE(FolderChipPalette::contrastRatio(p.textColor, p.backgroundColor), 4.5) << hue;
        EXPECT_NEAR(p.backgroundColor.hsvSaturationF(), 0.62, 0.01) << hue;
        EXPECT_GE(p.backgroundColor.valueF(), 0.44) << hue;
    }
    // These hues already read at the usual 0.55 value, so their fill is left as it is; hue 152
    // must be darkened below 0.5.
    for (int hue : {0, 263, 300}) EXPECT_NEAR(FolderChipPalette(hue).backgroundColor.valueF(), 0.55, 0.005) << hue;
    EXPECT_LT(FolderChipPalette(152).backgroundColor.valueF(), 0.5);
    EXPECT_NEAR(FolderChipPalette(152).hueColor.valueF(), 0.55, 0.005) << "a glyph with no label on it keeps the hue as it is";
    // Pins the scale of contrastRatio: white on black must give exactly 21.
    EXPECT_NEAR(FolderChipPalette::contrastRatio(Qt::white, Qt::black), 21, 1e-9);
}

// Hue -2 shows the rainbow with a fully transparent capsule and no ring until the chip is
// selected. The ring is 2 wide when selected and 3 when the chip is also a drop target.
TEST_F(Chips, RainbowChipIsClearWithNeutralRings) {
    FolderChipView chip;
    chip.folder = folderWith(-2);
    chip.updateColors();
    chip.updateSelectionAppearance();
    EXPECT_TRUE(chip.showsRainbow());
    EXPECT_EQ(chip.capsuleColor().alpha(), 0);
    EXPECT_EQ(chip.ringWidth(), 0);
    // setSelected's ring is read straight away, while the plain isDropTarget field is followed by
    // an explicit updateSelectionAppearance call.
    chip.setSelected(true);
    EXPECT_EQ(chip.ringColor(), hexColor("#a76cff"));
    EXPECT_EQ(chip.ringWidth(), 2);
    chip.isDropTarget = true;
    chip.updateSelectionAppearance();
    EXPECT_EQ(chip.ringWidth(), 3);

    // Reusing the chip for a positive hue and calling updateColors must drop the rainbow and take
    // the palette's fill.
    chip.folder = folderWith(200);
    chip.updateColors();
    EXPECT_FALSE(chip.showsRainbow());
    EXPECT_EQ(chip.capsuleColor(), FolderChipPalette(200).backgroundColor);
}

// A chip whose folder was never set builds no menu, and its actions do not reach the callbacks.
TEST_F(Chips, ChipWithoutFolderHasNoMenuAndIgnoresActions) {
    FolderChipView chip;
    int calls = 0;
    chip.onRename = [&](const kit::Folder&) { ++calls; };
    EXPECT_EQ(chip.makeMenu(), nullptr);
    chip.triggerRename();
    EXPECT_EQ(calls, 0);
}

TEST_F(Chips, ColourMenuChecksTheRoundedHue) {
    struct Case {
        double hue;
        int checked;  // index in -1, -2, 0, 30, ...; -1: none
    } cases[] = {{29.6, 3}, {-1, 0}, {-2, 1}, {0, 2}, {359.6, -1}, {1e300, -1}, {std::nan(""), -1}};
    FolderChipView chip;
    for (const Case& c : cases) {
        chip.folder = folderWith(c.hue);
        std::unique_ptr<QMenu> menu = chip.makeMenu();
        const auto entries = colorEntries(*menu);
        ASSERT_EQ(entries.size(), 14);
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(entries[i]->isChecked(), i == c.checked) << c.hue << " entry " << i;
            // Each colour entry carries a single space as its text instead of a name.
            EXPECT_EQ(entries[i]->text(), " ");
        }
    }
}

TEST_F(Chips, MenuEntriesCallBackWithTheFolder) {
    FolderChipView chip;
    chip.folder = folderWith(90);
    std::vector<std::string> calls;
    double chosenHue = 0;
    chip.onRename = [&](const kit::Folder& f) { calls.push_back("rename " + f.name); };
    chip.onSetDefault = [&](const kit::Folder&) { calls.push_back("default"); };
    chip.onDelete = [&](const kit::Folder&) { calls.push_back("delete"); };
    chip.onChangeColor = [&](const kit::Folder&, double hue) { chosenHue = hue; };
    std::unique_ptr<QMenu> menu = chip.makeMenu();
    const auto items = menu->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text().toStdString(), L("history.folders.menu.rename"));
    EXPECT_TRUE(items[3]->isSeparator());
    // Rename is entry 0 and set default is entry 2. Delete is never triggered, so only two calls
    // are expected.
    items[0]->trigger();
    items[2]->trigger();
    // Colour entry 1 hands over -2, and entry 5 hands over 90: counting -1, -2, 0, 30, 60, 90
    // gives index 5.
    colorEntries(*menu)[1]->trigger();
    EXPECT_EQ(chosenHue, -2);
    colorEntries(*menu)[5]->trigger();
    EXPECT_EQ(chosenHue, 90);
    EXPECT_EQ(calls, (std::vector<std::string>{"rename Work & Play", "default"}));
    // An entry whose data is not a number changes nothing.
    QAction odd;
    // triggerChangeColor reads the hue from the action's data; string data that is not a number
    // must leave the callback uncalled.
    odd.setData(QStringLiteral("teal"));
    chosenHue = 7;
    chip.triggerChangeColor(&odd);
    EXPECT_EQ(chosenHue, 7);
}

// For a default folder, set default is checked and disabled; canDelete false disables delete. Both
// flags are read when makeMenu runs, so the menu is rebuilt after they change.
TEST_F(Chips, DefaultFolderAndLastFolderDisableTheirEntries) {
    FolderChipView chip;
    chip.folder = folderWith(0, true);
    chip.canDelete = false;
    auto menu = chip.makeMenu();
    QAction* setDefault = menu->actions()[2];
    EXPECT_TRUE(setDefault->isChecked());
    EXPECT_FALSE(setDefault->isEnabled());
    EXPECT_FALSE(menu->actions()[4]->isEnabled());
    chip.folder = folderWith(0, false);
    chip.canDelete = true;
    menu = chip.makeMenu();
    EXPECT_FALSE(menu->actions()[2]->isChecked());
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    EXPECT_TRUE(menu->actions()[4]->isEnabled());
}

// The rename callback deletes the chip before it reads the folder it was given; the name must
// still read correctly afterwards.
TEST_F(Chips, HostMayDeleteTheChipFromItsOwnMenuAction) {
    auto* chip = new FolderChipView;
    chip->folder = folderWith(30);
    std::string seen;
    chip->onRename = [&](const kit::Folder& f) {
        delete chip;  // a host that reloads its bar at once
        seen = f.name;  // the folder handed over is still whole
    };
    auto menu = chip->makeMenu();
    menu->actions()[0]->trigger();
    EXPECT_EQ(seen, "Work & Play");
}

// A chip is 26 high. Its width grows with the name from at least 33 and is capped at 140, as the
// 80-character name shows.
TEST_F(Chips, SizesAndAddChip) {
    FolderChipView chip;
    chip.setName("A");
    EXPECT_EQ(chip.sizeHint().height(), 26);
    EXPECT_LE(chip.sizeHint().width(), 140);
    EXPECT_GE(chip.sizeHint().width(), 33);
    chip.setName(QString(80, QChar('W')));
    EXPECT_EQ(chip.sizeHint().width(), 140);
    EXPECT_EQ(QString(FolderChipView::identifier), "FolderChipView");

    FolderAddChipView add;
    EXPECT_EQ(add.sizeHint(), QSize(26, 26));
    EXPECT_EQ(QString(FolderAddChipView::identifier), "FolderAddChipView");
    const QRectF circle = add.borderPath().boundingRect();
    EXPECT_DOUBLE_EQ(circle.width(), 24);
    EXPECT_DOUBLE_EQ(circle.height(), 24);
    // The 26-square add chip holds a 24-wide circle and a 13-wide icon centred in it: (26 - 13) /
    // 2 = 6.5 on each axis.
    EXPECT_EQ(add.iconRect(), QRectF(6.5, 6.5, 13, 13));
}

TEST_F(Chips, Render) {
    surfacestest::Backdrop sheet;
    auto* row = new QHBoxLayout(&sheet);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    struct Spec {
        const char* name;
        double hue;
        bool selected;
        bool drop;
    } specs[] = {{"All", -1, true, false}, {"Rainbow", -2, false, false}, {"Work", 210, false, false},
                 {"Ideas", 30, true, false}, {"Drop here", 120, false, true},
                 {"A very long folder name that truncates", 300, false, false}};
    for (const Spec& s : specs) {
        auto* chip = new FolderChipView;
        kit::Folder f = folderWith(s.hue);
        f.name = s.name;
        chip->folder = f;
        chip->setName(s.name);
        chip->isDropTarget = s.drop;
        chip->updateColors();
        chip->setSelected(s.selected);
        // Fixing each chip at its size hint keeps the row layout from stretching chips, so the
        // render shows their natural sizes.
        chip->setFixedSize(chip->sizeHint());
        row->addWidget(chip);
    }
    row->addWidget(new FolderAddChipView);
    // The sheet takes the row's size hint: margins, spacing and every chip's fixed size.
    sheet.setFixedSize(row->sizeHint());
    auto shots = testsupport::renderPng(sheet, "surfaces", "chips");
    EXPECT_FALSE(shots.dark.isNull());
}
