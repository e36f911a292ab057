// The styles window and its sidebar: the list, row clicks, adding styles, refreshes from the
// style store and the cloud state, reopening, and the renders of the window.
#include "StylesFixture.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/ChromaSplitView.h"
#include "Zeduv/Styles/StyleSidebarRow.h"
#include "Zeduv/Styles/StylesDetailViewController.h"
#include "Zeduv/Styles/StylesSidebarViewController.h"
#include "Zeduv/Styles/StylesWindowController.h"
#include "Zeduv/Styles/StylesWindowOpener.h"
#include "platform/core/Notifications.h"
#include "support/HostileText.h"
#include "support/RenderPng.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace zeduv;
using namespace styleswindowtest;

namespace {

// Inheriting StylesFixture gives each test a fresh temporary folder, in-memory defaults, the
// offscreen Qt application and scripted alert answers. With no answer scripted, an alert gets 0.
struct WindowTest : ::testing::Test, StylesFixture {
    std::unique_ptr<StylesWindowController> controller;
    // Counts calls to the controller's onGetKey, so tests can see when adding asks for a key
    // instead of adding.
    int getKeyCalls = 0;

    // Builds the controller over the fixture's service and availability, with the scripted alert
    // runner. Tests then reach the sidebar and editor through it.
    void open() {
        controller = std::make_unique<StylesWindowController>(*service, *availability, runner(), defaults);
        controller->onGetKey = [this] { ++getKeyCalls; };
        controller->showWindowForQA(false);
    }
    StylesSidebarViewController& sidebar() { return controller->sidebar(); }
    StylesDetailViewController& editor() { return controller->detail(); }
    // Looks the row up in the sidebar's id map and returns nullptr for an id with no row, so
    // callers can assert on it.
    StyleSidebarRow* row(const std::string& id) {
        auto it = sidebar().rowsByStyleID().find(id);
        return it == sidebar().rowsByStyleID().end() ? nullptr : it->second;
    }
    // After the press, pump runs the queued events and main-queue work so the selection change has
    // happened. Because of ASSERT_NE, a missing row ends only this helper, not the test.
    void click(const std::string& id) {
        auto* r = row(id);
        ASSERT_NE(r, nullptr);
        r->press();
        pump();
    }
    // Returns the id of the style the editor shows, or nullopt when it shows none.
    std::optional<std::string> shown() {
        auto& s = editor().currentSelection();
        return s ? std::optional<std::string>(s->style.id) : std::nullopt;
    }
};

}  // namespace

TEST_F(WindowTest, ListsBuiltInAndCustomStylesUnderCaptions) {
    addCustom("Notes");
    // The only custom style at this point is the one just added, so index 0 is "Notes".
    kit::AIStyle plain = service->customStyles()[0];
    open();
    auto captions = sidebar().captions();
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0], zeduv::Lq("styles.section.builtin").toUpper());
    EXPECT_EQ(captions[1], zeduv::Lq("styles.section.custom").toUpper());
    // Six built-in rows (the count with no custom styles, see below) plus the one custom row.
    EXPECT_EQ(sidebar().rowsByStyleID().size(), 7u);
    // A custom style with no emoji shows "▦" as its row glyph.
    EXPECT_EQ(row(plain.id)->glyph()->text(), QString::fromUtf8("▦"));
    EXPECT_EQ(row("builtin.none")->label()->text().toStdString(), L("styles.builtin.none.name"));
    // The first built-in style is selected and shown.
    EXPECT_EQ(sidebar().selectedStyleID(), std::optional<std::string>("builtin.none"));
    EXPECT_TRUE(row("builtin.none")->isSelected());
    EXPECT_EQ(shown(), std::optional<std::string>("builtin.none"));
    // Rows are accessible buttons named by the style.
    auto* face = QAccessible::queryAccessibleInterface(row(plain.id));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), "Notes");
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    pump();
    EXPECT_EQ(shown(), std::optional<std::string>(plain.id));
}

TEST_F(WindowTest, TheCustomCaptionShowsWithoutCustomStyles) {
    open();
    EXPECT_EQ(sidebar().captions().size(), 2u);
    // The custom caption is listed even with an empty custom section, and the six rows are all
    // built-in.
    EXPECT_EQ(sidebar().rowsByStyleID().size(), 6u);
}

TEST_F(WindowTest, RowClicksAskAboutUnsavedEdits) {
    auto notes = addCustom("Notes");
    open();
    int asked = 0;
    // Wraps the sidebar's canSwitchAway to count calls while keeping its own answer. Asking only
    // happens when switching to a different row.
    auto ask = sidebar().canSwitchAway;
    sidebar().canSwitchAway = [&] {
        ++asked;
        return ask();
    };
    click(notes.id);
    EXPECT_EQ(asked, 1);
    // Clicking the highlighted row never asks.
    click(notes.id);
    EXPECT_EQ(asked, 1);

    QTest::keyClicks(editor().nameField()->textField, "!");
    // With answer 2 the switch is refused, so the highlight, the selection and the edited text all
    // stay on "Notes".
    answers = {2};  // Cancel: stay
    click("builtin.polish");
    EXPECT_EQ(sidebar().selectedStyleID(), std::optional<std::string>(notes.id));
    EXPECT_TRUE(row(notes.id)->isSelected());
    EXPECT_EQ(editor().nameField()->textField->text(), "Notes!");
    // With answer 1 the edits are dropped and the clicked style is shown.
    answers = {1};  // Discard
    click("builtin.polish");
    EXPECT_EQ(shown(), std::optional<std::string>("builtin.polish"));
}

// The new name is "My style" if that name is free, otherwise "My style N" for the lowest free N
// from 2. "my STYLE" already blocks the plain name, so names match without regard to case. A gap
// such as 2 and 3 taken gives the plain name back.
TEST(StylesWindowAdd, NamesTheFirstFreeName) {
    struct Case {
        std::vector<std::string> existing;
        std::string added;
    };
    const Case cases[] = {
        {{}, "My style"},
        {{"My style"}, "My style 2"},
        {{"My style 2", "My style 3"}, "My style"},
        {{"my STYLE", "My style 2"}, "My style 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        // A separate fixture per case gives each case its own folder and defaults.
        StylesFixture f;
        for (const auto& name : c.existing) f.addCustom(name);
        StylesWindowController window(*f.service, *f.availability, f.runner(), f.defaults);
        window.showWindowForQA(false);
        window.handleAddCustom();
        ASSERT_EQ(f.service->customStyles().size(), c.existing.size() + 1);
        const auto& added = f.service->customStyles().back();
        EXPECT_EQ(added.name, c.added);
        // A new style starts with an empty prompt, rewriting allowed and the global trailing
        // setting.
        EXPECT_EQ(added.prompt, "");
        EXPECT_TRUE(added.allowRewrite);
        EXPECT_EQ(added.trailing, kit::AIStyleTrailing::useGlobal);
        // Highlighted and shown at once.
        EXPECT_EQ(window.sidebar().selectedStyleID(), std::optional<std::string>(added.id));
        EXPECT_EQ(window.detail().currentSelection()->style.id, added.id);
        EXPECT_TRUE(f.alerts.empty());
    }
}

// Once "My style" is deleted its name is free again. The new style takes it and is listed after
// "My style 2".
TEST_F(WindowTest, AddingAfterADeletionStillWorks) {
    auto first = addCustom("My style");
    addCustom("My style 2");
    open();
    ASSERT_TRUE(service->deleteCustom(first.id).hasValue());
    controller->handleAddCustom();
    EXPECT_EQ(customNames(), (std::vector<std::string>{"My style 2", "My style"}));
    EXPECT_TRUE(alerts.empty());
}

// Without a key, adding calls onGetKey and creates nothing. With a soft error set (a failed last
// rewrite), adding works and onGetKey is not called again.
TEST_F(WindowTest, AddingWithoutAKeyAsksForOne) {
    hasKey = false;
    open();
    controller->handleAddCustom();
    EXPECT_EQ(getKeyCalls, 1);
    EXPECT_TRUE(service->customStyles().empty());
    // A failed last rewrite counts as a usable key.
    availability->setSoftError(true);
    controller->handleAddCustom();
    EXPECT_EQ(getKeyCalls, 1);
    EXPECT_EQ(customNames(), std::vector<std::string>{"My style"});
}

TEST_F(WindowTest, AddingAsksAboutUnsavedEditsFirst) {
    auto notes = addCustom("Notes");
    open();
    click(notes.id);
    QTest::keyClicks(editor().nameField()->textField, "!");
    answers = {2};  // stay
    // The discard question comes before anything is created; answering 2 leaves one custom style
    // and the edits in place.
    controller->handleAddCustom();
    EXPECT_EQ(service->customStyles().size(), 1u);
    EXPECT_EQ(editor().nameField()->textField->text(), "Notes!");
}

// breakStylesFile makes each later write of styles.json fail. The alert title then contains "could
// not be saved", yet the new style is kept in memory and shown.
TEST_F(WindowTest, AFailedWriteOfANewStyleIsReported) {
    open();
    breakStylesFile();
    controller->handleAddCustom();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].title.find("could not be saved"), std::string::npos);
    // The style exists for this run and is shown.
    ASSERT_EQ(service->customStyles().size(), 1u);
    EXPECT_EQ(shown(), std::optional<std::string>(service->customStyles()[0].id));
}

TEST_F(WindowTest, CloudChangesKeepUnsavedEdits) {
    auto notes = addCustom("Notes");
    open();
    click(notes.id);
    QTest::keyClicks(editor().nameField()->textField, " edited");
    // A dictation's rewrite starts and ends.
    availability->setApplying(true);
    availability->setApplying(false);
    pump();
    EXPECT_TRUE(editor().isDirty());
    EXPECT_EQ(editor().nameField()->textField->text(), "Notes edited");
    EXPECT_EQ(sidebar().rowsByStyleID().size(), 7u);
    // The key goes away: the edits stay but can no longer be edited.
    hasKey = false;
    availability->keyChanged();
    pump();
    EXPECT_TRUE(editor().isDirty());
    EXPECT_TRUE(editor().nameField()->isHidden());
    EXPECT_FALSE(editor().upgradeBanner()->isHidden());
    EXPECT_TRUE(editor().footerButtons().empty());
    hasKey = true;
    availability->keyChanged();
    pump();
    EXPECT_FALSE(editor().nameField()->isHidden());
    EXPECT_EQ(editor().nameField()->textField->text(), "Notes edited");
}

// A clean editor follows the cloud change at once: the name field hides and the banner shows.
TEST_F(WindowTest, CloudChangesRefreshACleanEditor) {
    auto notes = addCustom("Notes");
    open();
    click(notes.id);
    EXPECT_FALSE(editor().nameField()->isHidden());
    hasKey = false;
    availability->keyChanged();
    pump();
    EXPECT_TRUE(editor().nameField()->isHidden());
    EXPECT_FALSE(editor().upgradeBanner()->isHidden());
}

TEST_F(WindowTest, SavingRenamesTheRowAndKeepsTheHighlight) {
    auto notes = addCustom("Notes");
    open();
    click(notes.id);
    // Selecting all first makes the typed text replace "Notes" instead of adding to it.
    editor().nameField()->textField->selectAll();
    QTest::keyClicks(editor().nameField()->textField, "Memo");
    editor().saveTapped();
    pump();
    EXPECT_EQ(row(notes.id)->label()->text(), "Memo");
    EXPECT_TRUE(row(notes.id)->isSelected());
}

// Showing an open window keeps its selection and unsaved edits.
TEST_F(WindowTest, ShowingAnOpenWindowOnlyRaisesIt) {
    auto notes = addCustom("Notes");
    open();
    controller->showWindow();
    pump();
    click(notes.id);
    QTest::keyClicks(editor().nameField()->textField, "!");
    controller->showWindow();
    pump();
    EXPECT_EQ(shown(), std::optional<std::string>(notes.id));
    EXPECT_EQ(editor().nameField()->textField->text(), "Notes!");
    // Closing asks; discarding closes; the next opening starts on the first built-in style.
    answers = {1};
    EXPECT_TRUE(controller->window()->close());
    controller->showWindow();
    pump();
    EXPECT_EQ(shown(), std::optional<std::string>("builtin.none"));
}

TEST_F(WindowTest, ClosingWithUnsavedEditsCanStay) {
    auto notes = addCustom("Notes");
    open();
    controller->showWindow();
    click(notes.id);
    QTest::keyClicks(editor().nameField()->textField, "!");
    answers = {2};
    // Answer 2 cancels the close, so close returns false and the window stays visible.
    EXPECT_FALSE(controller->window()->close());
    EXPECT_TRUE(controller->window()->isVisible());
}

// The window opens at 760x520 with a 640x420 minimum. The sidebar is 220 wide, the editor at least
// 400, and the editor's top sits 32 pixels down in the window.
TEST_F(WindowTest, WindowGeometry) {
    open();
    auto* w = controller->window();
    EXPECT_EQ(w->size(), QSize(760, 520));
    EXPECT_EQ(w->minimumSize(), QSize(640, 420));
    controller->showWindow();
    pump();
    EXPECT_EQ(sidebar().view()->width(), 220);
    EXPECT_GE(editor().view()->width(), 400);
    EXPECT_EQ(editor().view()->mapTo(w, QPoint(0, 0)).y(), 32);
}

TEST_F(WindowTest, Renders) {
    auto notes = addCustom("Meeting notes", "Summarise the dictation as meeting notes with decisions and action items.");
    // At this point the only custom style is "Meeting notes", so the emoji goes on it.
    auto mail = service->customStyles()[0];
    mail.emoji = "📝";
    ASSERT_TRUE(service->updateCustom(mail).hasValue());
    addCustom("Slack reply");
    open();
    controller->window()->show();
    pump();
    testsupport::renderPng(*controller->window(), "styles", "window-haskey");
    click(notes.id);
    QTest::keyClicks(editor().nameField()->textField, " (team)");
    pump();
    testsupport::renderPng(*controller->window(), "styles", "window-haskey-editing");
    // Discard, so the close with unsaved edits goes through before the no-key render.
    answers = {1};
    controller->window()->close();

    hasKey = false;
    availability->keyChanged();
    controller->showWindow();
    pump();
    testsupport::renderPng(*controller->window(), "styles", "window-nokey");
}

TEST_F(WindowTest, HostileStyleNamesStayInTheirRowsAndTheWindowKeepsItsSize) {
    std::vector<kit::AIStyle> hostile;
    // Each hostile name becomes its own custom style, kept so its row can be checked below.
    for (const QString& name : testsupport::hostileNames()) hostile.push_back(addCustom(name.toStdString()));
    open();
    controller->window()->show();
    pump();
    testsupport::renderPng(*controller->window(), "styles", "window-hostile");
    QWidget* w = controller->window();
    EXPECT_EQ(w->size(), QSize(760, 520));
    EXPECT_EQ(sidebar().view()->width(), 220);
    for (const kit::AIStyle& style : hostile) {
        StyleSidebarRow* r = row(style.id);
        ASSERT_NE(r, nullptr);
        // The label's rectangle is mapped into sidebar coordinates. Its right edge must not pass
        // the sidebar's width, however long or odd the name is.
        const QRect label(r->label()->mapTo(sidebar().view(), QPoint(0, 0)), r->label()->size());
        EXPECT_LE(label.right(), sidebar().view()->width()) << style.name;
    }
    click(hostile.back().id);  // the 300-character word, in the editor
    pump();
    testsupport::renderPng(*controller->window(), "styles", "window-hostile-editor");
    EXPECT_EQ(w->size(), QSize(760, 520));
    // The name field's rectangle in window coordinates must lie inside the window even when it
    // holds the longest hostile name.
    const QRect field(editor().nameField()->mapTo(w, QPoint(0, 0)), editor().nameField()->size());
    EXPECT_TRUE(w->rect().contains(field)) << "the name field stays in the window";
}

// The opener takes shared pointers, so the fixture's service and availability are moved into them.
TEST(StylesWindowOpener, TheFirstRequestBuildsTheWindowAndLaterOnesReuseIt) {
    StylesFixture f;
    auto service = std::shared_ptr<AIStylesService>(std::move(f.service));
    auto availability = std::shared_ptr<CloudAvailability>(std::move(f.availability));
    StylesWindowOpener opener(service, availability, f.runner());
    int getKey = 0;
    opener.onGetKey = [&] { ++getKey; };
    EXPECT_EQ(opener.controller(), nullptr);
    // Posting "Zeduv.openStylesWindow" builds and shows the controller once the queue is pumped; a
    // second post reuses the same controller.
    platform::core::NotificationCenter::shared().post("Zeduv.openStylesWindow");
    f.pump();
    ASSERT_NE(opener.controller(), nullptr);
    auto* first = opener.controller();
    EXPECT_TRUE(first->window()->isVisible());
    platform::core::NotificationCenter::shared().post("Zeduv.openStylesWindow");
    f.pump();
    EXPECT_EQ(opener.controller(), first);
    // The controller's onGetKey forwards to the opener's onGetKey.
    first->onGetKey();
    EXPECT_EQ(getKey, 1);

    // The prompt-too-long alert runs through the same runner; its first button opens the window.
    first->window()->hide();
    // The alert goes through the fixture's runner. No answer is scripted, so it gets 0, the first
    // button, which shows the hidden window again after the pump.
    StylesWindowOpener::showPromptTooLongAlert("Essay", "style-essay");
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].title, L("styles.promptTooLong.alert.title"));
    f.pump();
    EXPECT_TRUE(first->window()->isVisible());
}
