/*
 * Tests the settings sidebar built from the five items() rows: how selection is reported, how
 * selected, hovered and plain rows are coloured, how titles are refreshed from localization keys,
 * the layout geometry and a rendered snapshot. Each test builds a fresh ChromaSidebarView after
 * the fixture starts an offscreen Qt application and registers fonts. The click and hover helpers
 * send synthetic events straight to a row widget, so the selection and colour checks need no shown
 * window. A row is looked up by its section with rowView.
 */
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/ChromaSidebarSurfaceView.h"
#include "Zeduv/Interface/ChromaSidebarView.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/SidebarRowView.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/SidebarGlyphView.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// Rows come in a fixed order. The model and help titles differ from their localized text, which
// lets RefreshTitlesReadsEveryKey see refreshTitles replace them.
std::vector<ChromaSidebarView::Item> items() {
    // Each tint pairs the first hex colour with the second through vlDynamic; the parameters name
    // them dark and light.
    auto tint = [](const char* dark, const char* light) { return vlDynamic(hexColor(dark), hexColor(light)); };
    return {
        {SettingsSection::permissions, "Permissions", SidebarGlyph::mic, tint("#ff8a7a", "#d9503e")},
        {SettingsSection::general, "General", SidebarGlyph::gear, tint("#a9a4c8", "#6b6690")},
        {SettingsSection::model, "Model (old title)", SidebarGlyph::waveform, tint("#7fb8ff", "#2f7be0")},
        {SettingsSection::language, "Language", SidebarGlyph::translate, tint("#6fe0b0", "#1f9e6a")},
        {SettingsSection::help, "Old help", SidebarGlyph::questionMark, tint("#ffcf6b", "#c78a10")},
    };
}

class Sidebar : public ::testing::Test {
protected:
    // Runs before every test, so widgets can be built without a display and titles use the
    // registered fonts.
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
    }
};

// Sends only a press at (5, 5), with no release; the selection test expects the row to report the
// section on this press alone.
void click(QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Entering passes (5, 5) as both the local and window position, plus its global point; leaving
// needs no position, only a bare Leave event.
void hover(QWidget* w, bool in) {
    if (in) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

}  // namespace

// select with false moves the highlight without calling onSelect, while a click always reports, so
// told ends as {general, model}. A section with no row is still returned by selected() and leaves
// no row highlighted.
TEST_F(Sidebar, SelectNotifiesOnlyWhenAskedAndClicksAlwaysNotify) {
    ChromaSidebarView sidebar(items());
    std::vector<SettingsSection> told;
    sidebar.onSelect = [&](SettingsSection s) { told.push_back(s); };
    EXPECT_EQ(sidebar.selected(), std::nullopt);
    for (auto s : {SettingsSection::general, SettingsSection::help}) EXPECT_FALSE(sidebar.rowView(s)->isSelected());

    sidebar.select(SettingsSection::general, false);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(sidebar.rowView(SettingsSection::general)->isSelected());
    // Clicking the row that is already highlighted still reports general.
    click(sidebar.rowView(SettingsSection::general));  // already highlighted
    click(sidebar.rowView(SettingsSection::model));
    EXPECT_EQ(told, (std::vector<SettingsSection>{SettingsSection::general, SettingsSection::model}));
    EXPECT_FALSE(sidebar.rowView(SettingsSection::general)->isSelected());

    // items() has no entry for vocabulary, so rowView is never asked for it.
    sidebar.select(SettingsSection::vocabulary, false);  // no row for it
    EXPECT_EQ(sidebar.selected(), SettingsSection::vocabulary);
    for (auto s : {SettingsSection::general, SettingsSection::model, SettingsSection::help})
        EXPECT_FALSE(sidebar.rowView(s)->isSelected());
}

// A selected row keeps its accent fill even while hovered. Once another row is selected, the old
// row still under the pointer shows the hover look: surfaceRaised at half alpha with secondary
// text. A row the pointer left while it was selected returns to a fully transparent fill.
TEST_F(Sidebar, HoverOfTheSelectedRowShowsOnceAnotherIsSelected) {
    ChromaSidebarView sidebar(items());
    SidebarRowView* general = sidebar.rowView(SettingsSection::general);
    SidebarRowView* help = sidebar.rowView(SettingsSection::help);
    sidebar.select(SettingsSection::general, false);
    EXPECT_EQ(general->backgroundColor(), VLColor::accent().resolve(general));
    EXPECT_EQ(general->titleColor(), VLColor::onAccent().resolve(general));
    EXPECT_EQ(general->glyphTint(), VLColor::onAccent().resolve(general));
    hover(general, true);
    EXPECT_EQ(general->backgroundColor(), VLColor::accent().resolve(general));
    sidebar.select(SettingsSection::model, false);
    // The expected hover fill is surfaceRaised, resolved for this widget, with alpha 0.5.
    QColor soft = VLColor::surfaceRaised().resolve(general);
    soft.setAlphaF(0.5f);
    EXPECT_EQ(general->backgroundColor(), soft);
    EXPECT_EQ(general->titleColor(), VLColor::textSecondary().resolve(general));
    // The pointer left the selected row before: clear afterwards.
    sidebar.select(SettingsSection::help, false);
    // The pointer enters and leaves help while it is selected, so when model takes the selection
    // help has no hover to show and its alpha is 0.
    hover(help, true);
    hover(help, false);
    sidebar.select(SettingsSection::model, false);
    EXPECT_EQ(help->backgroundColor().alpha(), 0);
}

// refreshTitles replaces the item titles with localized text, for example "Model (old title)"
// becomes "Transcription Engine". The loop treats a lookup that returns the key unchanged as a
// missing text.
TEST_F(Sidebar, RefreshTitlesReadsEveryKey) {
    ChromaSidebarView sidebar(items());
    sidebar.refreshTitles();
    EXPECT_EQ(sidebar.rowView(SettingsSection::model)->title().toStdString(), L("settings.transcriptionEngine"));
    EXPECT_EQ(sidebar.rowView(SettingsSection::help)->title().toStdString(), L("settings.help"));
    EXPECT_EQ(L("settings.transcriptionEngine"), "Transcription Engine");
    // Integer values 0 through 8 are cast to SettingsSection, so every section in that range is
    // checked, whether or not it has a row.
    for (int s = 0; s <= 8; ++s) {
        const std::string key = ChromaSidebarView::titleKey(SettingsSection(s));
        EXPECT_NE(L(key), key) << key;  // every key has an English text
    }
}

// The sidebar is 204 wide and rows are inset 12 on each side, so 12 + 180 + 12 = 204. The first
// row starts at y 36 and rows are 33 tall with a gap of 2, so the second row is at 71. Only the
// selected row carries a shadow.
TEST_F(Sidebar, GeometryAndGlyphView) {
    ChromaSidebarView sidebar(items());
    sidebar.show();
    QApplication::processEvents();
    EXPECT_EQ(sidebar.width(), 204);
    SidebarRowView* first = sidebar.rowView(SettingsSection::permissions);
    EXPECT_EQ(first->geometry(), QRect(12, 36, 180, 33));
    EXPECT_EQ(sidebar.rowView(SettingsSection::general)->y(), 36 + 33 + 2);
    EXPECT_EQ(first->glyphView()->size(), QSize(16, 16));
    EXPECT_EQ(first->glyphView()->x(), 10);
    sidebar.select(SettingsSection::permissions, false);
    EXPECT_TRUE(first->hasShadow());
    EXPECT_FALSE(sidebar.rowView(SettingsSection::general)->hasShadow());
}

// Shows the sidebar in a surface view with zero margins and a fixed size of 204 by 260, with
// general selected and language hovered, then renders it to PNG. Only the dark image is checked
// for being non-null.
TEST_F(Sidebar, Render) {
    ChromaSidebarSurfaceView surface;
    auto* column = new QVBoxLayout(&surface);
    column->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new ChromaSidebarView(items());
    column->addWidget(sidebar);
    sidebar->refreshTitles();
    sidebar->select(SettingsSection::general, false);
    hover(sidebar->rowView(SettingsSection::language), true);
    surface.setFixedSize(204, 260);
    auto shots = testsupport::renderPng(surface, "surfaces", "sidebar");
    EXPECT_FALSE(shots.dark.isNull());
}
