/*
 * Tests the appearance layer: dark or light chosen per widget and inherited down the widget tree,
 * the system choice following the desktop scheme or the palette with every change announced, user
 * text kept plain in labels and menus, eliding and wrapped-height measurement, and a sheet of
 * every colour token rendered in both appearances. The Kit fixture sets the application's choice
 * to dark before each test, so any widget with no choice of its own or up its tree resolves dark.
 */
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/DesktopSettings.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLColor.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        Appearance::setApplicationChoice(Appearance::Choice::dark);
    }
};

// One swatch per token, accent first, with its name.
class TokenSheet : public QWidget {
public:
    static constexpr int swatch = 28, columns = 4, cellWidth = 200;
    TokenSheet() { setFixedSize(columns * cellWidth, rows() * (swatch + 8) + 8); }
    // The accent takes one cell beyond the tokens, and the count is rounded up to whole rows: with
    // 31 tokens, 32 cells over 4 columns give 8 rows and a height of 8 × 36 + 8 = 296.
    static int rows() { return (static_cast<int>(VLColor::allTokens().size()) + 1 + columns - 1) / columns; }
    // The centre of cell 0, the accent swatch: (22, 22).
    QPoint accentSample() const { return QPoint(8 + swatch / 2, 8 + swatch / 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), VLColor::bgBase().resolve(this));
        std::vector<std::pair<QString, QColor>> cells{{"accent", VLColor::accent().resolve(this)}};
        for (const auto& t : VLColor::allTokens()) cells.emplace_back(t.name, t.color.resolve(this));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Cells fill row by row: cell 5 sits at x = 8 + 200 = 208, y = 8 + 36 = 44.
            const int x = 8 + static_cast<int>(i % columns) * cellWidth, y = 8 + static_cast<int>(i / columns) * (swatch + 8);
            p.setPen(VLColor::hairline().resolve(this));
            p.setBrush(cells[i].second);
            p.drawRoundedRect(QRectF(x, y, swatch, swatch), 6, 6);
            p.setPen(VLColor::textPrimary().resolve(this));
            p.drawText(QRect(x + swatch + 8, y, cellWidth - swatch - 16, swatch), Qt::AlignVCenter, cells[i].first);
        }
    }
};

}  // namespace

TEST_F(Kit, AppearanceIsInheritedDownTheTreeAndOverriddenPerWindowOrView) {
    QWidget window;
    auto* pane = new QWidget(&window);
    auto* view = new QWidget(pane);
    EXPECT_EQ(Appearance::of(view), Appearance::dark());  // the application's default
    Appearance::setChoice(&window, Appearance::Choice::light);
    EXPECT_EQ(Appearance::of(view), Appearance::light());
    // A choice on the pane overrides the window's for everything under the pane, but not for the
    // window.
    Appearance::setChoice(pane, Appearance::Choice::dark);
    EXPECT_EQ(Appearance::of(view), Appearance::dark());
    EXPECT_EQ(Appearance::of(&window), Appearance::light());
    Appearance::setChoice(pane, std::nullopt);
    EXPECT_EQ(Appearance::of(view), Appearance::light());
    // Tokens resolve through the nearest choice: the view's colour is the light one again once the
    // pane's choice is cleared.
    EXPECT_EQ(VLColor::textPrimary().resolve(view), QColor(0x24, 0x1f, 0x4a));
}

TEST_F(Kit, SystemFollowsTheDesktopSchemeAndEveryChangeIsAnnounced) {
    int changes = 0;
    auto c = QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, [&] { ++changes; });
    QWidget view;
    Appearance::setChoice(&view, Appearance::Choice::system);
    const bool gnome = DesktopSettings::gsettingsString("org.gnome.desktop.interface", "color-scheme").has_value();
    // The desktop scheme is only driven where the gsettings key can be read; "default" at the end
    // leaves no preference for the palette checks below.
    if (gnome) {
        DesktopSettings::setGsettingsString("org.gnome.desktop.interface", "color-scheme", "prefer-light");
        Appearance::notifyChanged();
        EXPECT_EQ(Appearance::of(&view), Appearance::light());
        DesktopSettings::setGsettingsString("org.gnome.desktop.interface", "color-scheme", "prefer-dark");
        Appearance::notifyChanged();
        EXPECT_EQ(Appearance::of(&view), Appearance::dark());
        DesktopSettings::setGsettingsString("org.gnome.desktop.interface", "color-scheme", "default");
        Appearance::notifyChanged();
    }
    // Without a preference the palette's window lightness decides.
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(light);
    EXPECT_EQ(Appearance::desktop(), Appearance::light());
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(Appearance::desktop(), Appearance::dark());
    Appearance::setApplicationChoice(Appearance::Choice::light);
    // At least three announcements are expected; the gsettings branch may add more.
    EXPECT_GE(changes, 3);
    // Disconnected so the lambda, which holds a reference to a local, is not called after the test
    // returns.
    QObject::disconnect(c);
}

TEST_F(Kit, UserTextInLabelsAndMenusIsShownAsItStands) {
    const QString userText = "<img src=\"/etc/passwd\"><b>Tom & Jerry</b>";
    QLabel* label = PlainText::label(userText);
    // The label keeps plain text both when built and when its text is set again, so the markup is
    // shown as written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    label->setText(userText);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;

    QMenu menu;
    QAction* action = menu.addAction(PlainText::menuTitle("Tom & Jerry && Co"));
    // Each '&' is doubled so the menu shows it literally: "&&" becomes "&&&&"; iconText() gives
    // what the menu displays.
    EXPECT_EQ(action->text(), "Tom && Jerry &&&& Co");
    EXPECT_EQ(action->iconText(), "Tom & Jerry && Co");  // what the menu shows
}

TEST_F(Kit, LabelsElideOneLineAndMeasureWrappedLinesAtTheirFixedHeight) {
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    const QString text = "Dictation saved to the Work folder";
    const QString cut = PlainText::elided(text, font, 80);
    // The cut text ends in U+2026 and fits the 80 wide asked for; text that fits is returned
    // unchanged.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut), 80);
    EXPECT_EQ(PlainText::elided(text, font, 1000), text);

    const QSizeF one = PlainText::wrappedSize(text, font, 1000, 20);
    EXPECT_EQ(one.height(), 20);
    const QSizeF wrapped = PlainText::wrappedSize(text, font, 90, 20);
    // At a width of 90 the text takes at least three lines of 20; a limit of two lines caps the
    // height at 40.
    EXPECT_GE(wrapped.height(), 60);
    EXPECT_LE(wrapped.width(), 90);
    EXPECT_EQ(PlainText::wrappedSize(text, font, 90, 20, 2).height(), 40);

    KitLabel label(text);
    label.setFont(font);
    label.setWordWrap(true);
    label.setLineHeight(20);
    // KitLabel's height for width agrees with PlainText's measurement, and unwrapped at 80 wide it
    // shows the same elided text.
    EXPECT_EQ(label.heightForWidth(90), static_cast<int>(wrapped.height()));
    label.setWordWrap(false);
    label.resize(80, 20);
    EXPECT_EQ(label.displayedText(), cut);
}

TEST_F(Kit, TokenSheetRendersInBothAppearances) {
    TokenSheet sheet;
    const auto png = testsupport::renderPng(sheet, "interface", "tokens");
    ASSERT_FALSE(png.dark.isNull());
    EXPECT_EQ(png.dark.pixelColor(sheet.accentSample()), QColor("#a76cff"));
    EXPECT_EQ(png.light.pixelColor(sheet.accentSample()), QColor("#8a4fe8"));
    // (2, 2) lies outside every swatch, which start at 8, so it samples the sheet's base fill.
    EXPECT_EQ(png.dark.pixelColor(2, 2), QColor("#12102a"));
    EXPECT_EQ(png.light.pixelColor(2, 2), QColor("#eeebfa"));
}
