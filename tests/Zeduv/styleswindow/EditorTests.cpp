// The style editor inside the styles window: what each kind of style shows, the counter,
// saving, cancelling, asking before a switch, deleting and duplicating.
#include "StylesFixture.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Styles/CaretlessTextField.h"
#include "Zeduv/Styles/CloudInfoBannerView.h"
#include "Zeduv/Styles/EmojiTileButton.h"
#include "Zeduv/Styles/StylesDetailViewController.h"
#include "Zeduv/Styles/StylesSidebarViewController.h"
#include "Zeduv/Styles/StylesWindowController.h"

#include "support/RenderPng.h"

#include <QLineEdit>
#include <QTest>

using namespace zeduv;
using namespace styleswindowtest;

namespace {

// A DynamicColor has a dark and a light value, and two colours match only if both are equal.
bool sameColor(const DynamicColor& a, const DynamicColor& b) { return a.dark() == b.dark() && a.light() == b.light(); }

// The full styles window is opened over the fixture's service, availability, alert runner and
// defaults. Helpers find footer buttons by their localized titles and drive the name field with
// real key events.
struct EditorTest : ::testing::Test, StylesFixture {
    std::unique_ptr<StylesWindowController> controller;
    int getKeyCalls = 0;

    void open() {
        controller = std::make_unique<StylesWindowController>(*service, *availability, runner(), defaults);
        controller->onGetKey = [this] { ++getKeyCalls; };
        controller->showWindowForQA(false);
    }
    StylesDetailViewController& editor() { return controller->detail(); }
    // Reloading first lists styles added after the window opened. The pump lets the editor take up
    // the new selection.
    void select(const std::string& id) {
        controller->sidebar().reloadStyles();
        controller->sidebar().select(id);
        pump();
    }
    std::vector<QString> footerTitles() {
        std::vector<QString> out;
        for (auto* b : editor().footerButtons()) out.push_back(b->title());
        return out;
    }
    // Returns nullptr when no footer button currently has that title.
    VLButton* footer(const std::string& key) {
        for (auto* b : editor().footerButtons())
            if (b->title() == zeduv::Lq(key)) return b;
        return nullptr;
    }
    void typeName(const QString& text) { QTest::keyClicks(editor().nameField()->textField, text); }
    // Selecting all first makes the typed text replace the whole name rather than append to it.
    void setName(const QString& text) {
        editor().nameField()->textField->selectAll();
        typeName(text);
    }
    QString windowTitle() { return controller->window()->windowTitle(); }
};

}  // namespace

// A built-in style with a key is read-only. It shows a name label instead of the field, a
// read-only hint and the cloud note. Every control is disabled and the prompt is in secondary
// colour. The one footer button is an enabled Duplicate.
TEST_F(EditorTest, BuiltInWithKeyIsReadOnlyWithDuplicate) {
    open();
    select("builtin.polish");
    auto& e = editor();
    EXPECT_TRUE(e.nameField()->isHidden());
    EXPECT_FALSE(e.nameLabelColumn()->isHidden());
    EXPECT_EQ(e.nameLabel()->text(), zeduv::Lq("styles.builtin.polish.name"));
    EXPECT_FALSE(e.readOnlyHintLabel()->isHidden());
    EXPECT_FALSE(e.cloudInfoBanner()->isHidden());
    EXPECT_TRUE(e.headerBadge()->isHidden());
    EXPECT_TRUE(e.promptCounterLabel()->isHidden());
    EXPECT_TRUE(e.upgradeBanner()->isHidden());
    EXPECT_FALSE(e.allowRewriteToggle()->isEnabled());
    EXPECT_FALSE(e.trailingSelect()->isEnabled());
    EXPECT_TRUE(e.promptView()->isReadOnly());
    EXPECT_TRUE(sameColor(e.promptView()->textColor, VLColor::textSecondary()));
    EXPECT_FALSE(e.emojiTile()->isEditable());
    ASSERT_EQ(footerTitles().size(), 1u);
    EXPECT_EQ(footerTitles()[0], zeduv::Lq("styles.action.duplicate"));
    EXPECT_TRUE(e.footerButtons()[0]->isEnabled());
}

// Without a key a built-in style shows the header badge and the read-only subtitle instead of the
// hint and the cloud note. The prompt turns tertiary and Duplicate is disabled.
TEST_F(EditorTest, BuiltInWithoutKeyShowsBadgeAndDisabledDuplicate) {
    hasKey = false;
    open();
    select("builtin.email");
    auto& e = editor();
    EXPECT_FALSE(e.headerBadge()->isHidden());
    EXPECT_FALSE(e.readonlySubtitleLabel()->isHidden());
    EXPECT_EQ(e.readonlySubtitleLabel()->text(), zeduv::Lq("styles.window.readonly"));
    EXPECT_TRUE(e.readOnlyHintLabel()->isHidden());
    EXPECT_TRUE(e.cloudInfoBanner()->isHidden());
    EXPECT_TRUE(e.upgradeBanner()->isHidden());
    EXPECT_TRUE(sameColor(e.promptView()->textColor, VLColor::textTertiary()));
    ASSERT_EQ(e.footerButtons().size(), 1u);
    EXPECT_FALSE(e.footerButtons()[0]->isEnabled());
}

// A custom style with a key is fully editable: name field, enabled controls, primary prompt colour
// and the counter. Its footer is Delete, Cancel, Save in that order.
TEST_F(EditorTest, CustomWithKeyIsEditable) {
    auto style = addCustom("Notes");
    open();
    select(style.id);
    auto& e = editor();
    EXPECT_FALSE(e.nameField()->isHidden());
    EXPECT_TRUE(e.nameLabelColumn()->isHidden());
    EXPECT_EQ(e.nameField()->textField->text(), "Notes");
    EXPECT_TRUE(e.allowRewriteToggle()->isEnabled());
    EXPECT_TRUE(e.trailingSelect()->isEnabled());
    EXPECT_FALSE(e.promptView()->isReadOnly());
    EXPECT_TRUE(sameColor(e.promptView()->textColor, VLColor::textPrimary()));
    EXPECT_TRUE(e.emojiTile()->isEditable());
    EXPECT_FALSE(e.promptCounterLabel()->isHidden());
    EXPECT_TRUE(e.readOnlyHintLabel()->isHidden());
    EXPECT_FALSE(e.cloudInfoBanner()->isHidden());
    EXPECT_TRUE(e.upgradeBanner()->isHidden());
    const std::vector<QString> expected = {zeduv::Lq("styles.action.delete"),
                                           zeduv::Lq("styles.action.cancel"),
                                           zeduv::Lq("styles.action.save")};
    EXPECT_EQ(footerTitles(), expected);
    // Delete at the leading edge, Cancel and Save at the trailing edge.
    controller->window()->show();
    pump();
    auto buttons = e.footerButtons();
    // More than 40 pixels between Delete and Cancel shows that they sit at opposite edges of the
    // row.
    EXPECT_LT(buttons[0]->geometry().right(), buttons[1]->geometry().left() - 40);
    EXPECT_LT(buttons[1]->geometry().right(), buttons[2]->geometry().left());
    // Save's glow (13 past it when hovered) has room inside the row on the right and below,
    // and the button still ends where the prompt card ends.
    const QRect row = buttons[2]->parentWidget()->rect();
    // adjusted(0, 0, 13, 13) grows Save's frame by 13 to the right and downward only, which is the
    // glow's reach.
    EXPECT_TRUE(row.contains(buttons[2]->geometry().adjusted(0, 0, 13, 13))) << row.width() << "x" << row.height();
    const QPoint saveRight = buttons[2]->mapTo(e.view(), QPoint(buttons[2]->width(), 0));
    const QPoint promptRight = e.promptView()->mapTo(e.view(), QPoint(e.promptView()->width(), 0));
    // The right edges of Save and of the prompt view, mapped into the editor's view, must agree
    // within 2 pixels.
    EXPECT_NEAR(saveRight.x(), promptRight.x(), 2);
}

// A custom style without a key can only be looked at. It has no name field and no footer, only the
// upgrade banner, whose pill calls the window's onGetKey.
TEST_F(EditorTest, CustomWithoutKeyShowsBannerWhoseActionAsksForAKey) {
    auto style = addCustom("Notes");
    hasKey = false;
    open();
    select(style.id);
    auto& e = editor();
    EXPECT_FALSE(e.upgradeBanner()->isHidden());
    EXPECT_TRUE(e.nameField()->isHidden());
    EXPECT_TRUE(e.footerButtons().empty());
    EXPECT_TRUE(e.headerBadge()->isHidden());
    EXPECT_TRUE(e.cloudInfoBanner()->isHidden());
    EXPECT_TRUE(sameColor(e.promptView()->textColor, VLColor::textTertiary()));
    ASSERT_NE(e.upgradeBanner()->upgradePill(), nullptr);
    e.upgradeBanner()->upgradePill()->onClick();
    EXPECT_EQ(getKeyCalls, 1);
}

// The counter counts characters as a reader sees them, not UTF-16 units. 4999 a's plus 👍🏽 is 5003
// units but shows 5000, because the skin-toned thumb counts as one. The limit is inclusive: 5000
// stays tertiary and 5001 turns destructive.
TEST_F(EditorTest, CounterAndPromptTooLong) {
    auto style = addCustom("Long");
    open();
    select(style.id);
    auto& e = editor();
    e.promptView()->setPlainText(QString(5000, 'a'));
    EXPECT_EQ(e.promptCounterLabel()->text(), "5000 / 5000");
    EXPECT_TRUE(sameColor(e.promptCounterLabel()->color(), VLColor::textTertiary()));
    e.promptView()->setPlainText(QString(4999, 'a') + QString::fromUtf8("👍🏽"));
    EXPECT_EQ(e.promptCounterLabel()->text(), "5000 / 5000");
    e.promptView()->setPlainText(QString(5001, 'a'));
    EXPECT_EQ(e.promptCounterLabel()->text(), "5001 / 5000");
    EXPECT_TRUE(sameColor(e.promptCounterLabel()->color(), VLColor::destructive()));

    // Saving over the limit shows the message and stores nothing. The editor stays dirty and the
    // stored prompt keeps its earlier text. The next key press hides the message.
    footer("styles.action.save")->onClick();
    EXPECT_FALSE(e.validationLabel()->isHidden());
    EXPECT_EQ(e.validationLabel()->text().toStdString(),
              "The prompt has 5001 characters; a style's prompt may have at most 5000.");
    EXPECT_TRUE(e.isDirty());
    EXPECT_EQ(service->customStyles()[0].prompt, "Rewrite it.");
    QTest::keyClick(e.promptView(), Qt::Key_B);
    EXPECT_TRUE(e.validationLabel()->isHidden());
}

// The cases run in order on the same style, "Draft", the second one added. A name differing only
// in case from another custom style is rejected, and so is a blank one. A built-in's name is
// allowed, and surrounding spaces are trimmed before storing.
TEST_F(EditorTest, SaveNames) {
    auto notes = addCustom("notes");
    auto other = addCustom("Draft");
    open();
    select(other.id);
    struct Case {
        QString typed;
        std::optional<std::string> error;  // key of the error text; none: saved
        std::string stored;
    };
    const Case cases[] = {
        {"NOTES", "styles.error.duplicateName", "Draft"},
        {"   ", "styles.error.emptyName", "Draft"},
        {"Polish", std::nullopt, "Polish"},  // a built-in name is fine
        {"  Notes copy  ", std::nullopt, "Notes copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        setName(c.typed);
        footer("styles.action.save")->onClick();
        // Index 1 is "Draft" because custom styles keep the order they were added in.
        EXPECT_EQ(service->customStyles()[1].name, c.stored);
        if (c.error) {
            EXPECT_FALSE(editor().validationLabel()->isHidden());
            EXPECT_EQ(editor().validationLabel()->text().toStdString(), L(*c.error));
            EXPECT_TRUE(editor().isDirty());
        } else {
            EXPECT_TRUE(editor().validationLabel()->isHidden());
            EXPECT_FALSE(editor().isDirty());
        }
    }
    // The field keeps what was typed until the style is shown again.
    EXPECT_EQ(editor().nameField()->textField->text(), "  Notes copy  ");
    (void)notes;
}

// Every editable field is changed, then one Save must store all of them. Trailing index 2 maps to
// space, and the emoji goes in through the tile's sink.
TEST_F(EditorTest, SaveKeepsEveryField) {
    auto style = addCustom("Mail");
    open();
    select(style.id);
    auto& e = editor();
    e.promptView()->setPlainText("Make it an email.");
    e.allowRewriteToggle()->setOn(false);
    // setOn only moves the toggle. onChange is called by hand so the editor learns of the change,
    // as it would from a click.
    e.allowRewriteToggle()->onChange(false);
    e.trailingSelect()->setSelectedIndex(2);
    e.emojiTile()->sink()->setText(QString::fromUtf8("✉️"));
    footer("styles.action.save")->onClick();
    const auto& saved = service->customStyles()[0];
    EXPECT_EQ(saved.prompt, "Make it an email.");
    EXPECT_FALSE(saved.allowRewrite);
    EXPECT_EQ(saved.trailing, kit::AIStyleTrailing::space);
    EXPECT_EQ(saved.emoji, std::optional<std::string>("✉️"));
}

// Any edit appends " • " and the dirty suffix to the window title. Typing and deleting a character
// still leaves the editor dirty. Cancel restores the stored name and the plain title.
TEST_F(EditorTest, EditingMarksTheWindowAndCancelRestores) {
    auto style = addCustom("Notes");
    open();
    select(style.id);
    EXPECT_EQ(windowTitle().toStdString(), L("styles.window.title"));
    typeName("x");
    EXPECT_EQ(windowTitle().toStdString(), L("styles.window.title") + " • " + L("styles.dirtyTitleSuffix"));
    EXPECT_FALSE(windowTitle().contains(QChar('*')));  // one edited mark, not two
    // Deleting the character again still counts as an edit.
    QTest::keyClick(editor().nameField()->textField, Qt::Key_Backspace);
    EXPECT_TRUE(editor().isDirty());
    typeName("yz");
    footer("styles.action.cancel")->onClick();
    EXPECT_FALSE(editor().isDirty());
    EXPECT_EQ(windowTitle().toStdString(), L("styles.window.title"));
    EXPECT_EQ(editor().nameField()->textField->text(), "Notes");
}

// A clean editor lets the switch happen without asking. A dirty one asks, with the stored name
// "Notes" (not the typed one) in the title. The answer decides: Cancel stays, a Save that fails
// validation stays, Discard reverts and leaves, and a valid Save stores and leaves.
TEST_F(EditorTest, CanSwitchAwayAnswers) {
    auto style = addCustom("Notes");
    open();
    select(style.id);
    auto& e = editor();
    EXPECT_TRUE(e.canSwitchAway());
    EXPECT_TRUE(alerts.empty());

    typeName(" 2");
    answers = {2};  // Cancel
    EXPECT_FALSE(e.canSwitchAway());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, formatText(L("styles.discardChanges.title"), {"Notes"}));
    const std::vector<std::string> buttons = {L("styles.action.save"), L("styles.action.discard"),
                                              L("styles.action.cancel")};
    EXPECT_EQ(alerts[0].buttons, buttons);
    EXPECT_TRUE(e.isDirty());

    setName("   ");
    answers = {0};  // Save, with an empty name
    EXPECT_FALSE(e.canSwitchAway());
    EXPECT_FALSE(e.validationLabel()->isHidden());
    EXPECT_EQ(e.validationLabel()->text().toStdString(), L("styles.error.emptyName"));

    answers = {1};  // Discard
    EXPECT_TRUE(e.canSwitchAway());
    EXPECT_FALSE(e.isDirty());
    EXPECT_EQ(e.nameField()->textField->text(), "Notes");

    typeName("!");
    answers = {0};  // Save, valid
    EXPECT_TRUE(e.canSwitchAway());
    EXPECT_EQ(service->customStyles()[0].name, "Notes!");
}

// The style being deleted is also the active one. Cancelling the confirmation keeps both styles.
// Confirming removes B and moves the active selection back to builtin.none.
TEST_F(EditorTest, DeletingTheActiveStyle) {
    auto a = addCustom("A");
    auto b = addCustom("B");
    ASSERT_TRUE(service->setActiveStyle(b.id).hasValue());
    open();
    select(b.id);
    int deleted = 0;
    // The sidebar's guard is replaced so the selection after deletion needs no discard prompt.
    controller->sidebar().canSwitchAway = [] { return true; };
    answers = {1};  // Cancel in the confirmation
    footer("styles.action.delete")->onClick();
    EXPECT_EQ(service->customStyles().size(), 2u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, formatText(L("styles.delete.confirm.title"), {"B"}));

    auto* deleteButton = footer("styles.action.delete");
    // QPointer turns null once the button is destroyed, which shows when its deletion really
    // happens.
    QPointer<VLButton> watched(deleteButton);
    answers = {0};
    // The window selects another style from inside the button's own click.
    deleteButton->onClick();
    (void)deleted;
    // The active style falls back to builtin.none under the stored selectedStyleID key.
    EXPECT_EQ(defaults->string("selectedStyleID"), std::optional<std::string>("builtin.none"));
    EXPECT_EQ(customNames(), std::vector<std::string>{"A"});
    // One of several: the first custom style is shown next.
    EXPECT_EQ(controller->sidebar().selectedStyleID(), std::optional<std::string>(a.id));
    EXPECT_EQ(editor().currentSelection()->style.id, a.id);
    EXPECT_TRUE(watched);  // still alive inside its click, deleted later
    pump();
    EXPECT_FALSE(watched);

    // The only custom style: the first built-in style is shown next.
    answers = {0};
    footer("styles.action.delete")->onClick();
    pump();
    EXPECT_TRUE(service->customStyles().empty());
    EXPECT_EQ(controller->sidebar().selectedStyleID(), std::optional<std::string>("builtin.none"));
}

// The editor is built on its own with an on-deleted callback. With no scripted answer the
// confirmed delete runs it once and leaves nothing shown. A second delete with nothing shown does
// nothing.
TEST(EditorDelete, OnDeletedRunsOnce) {
    StylesFixture f;
    auto style = f.addCustom("Only");
    int deleted = 0;
    StylesDetailViewController editor(*f.service, *f.availability, nullptr, [&] { ++deleted; }, f.runner());
    editor.view();
    editor.show(StylesSelection::custom(style));
    editor.deleteTapped();
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(editor.currentSelection().has_value());
    EXPECT_FALSE(editor.editingStyle().has_value());
    editor.deleteTapped();  // nothing shown: nothing happens
    EXPECT_EQ(deleted, 1);
}

// Each duplicate of a built-in style gets a unique name: "Polish copy", then "Polish copy 2". One
// log line is written per copy, and the sidebar gains a row for it.
TEST_F(EditorTest, DuplicateBuiltInTwice) {
    open();
    select("builtin.polish");
    footer("styles.action.duplicate")->onClick();
    footer("styles.action.duplicate")->onClick();
    EXPECT_EQ(customNames(), (std::vector<std::string>{"Polish copy", "Polish copy 2"}));
    // The exact console line names the source style and the new copy, joined by an arrow.
    EXPECT_NE(std::find(console.begin(), console.end(), "🎨 duplicated built-in 'Polish' → 'Polish copy'"), console.end());
    // The editor keeps showing the built-in style; the copy is listed.
    EXPECT_EQ(editor().currentSelection()->style.id, "builtin.polish");
    EXPECT_EQ(controller->sidebar().rowsByStyleID().count(service->customStyles()[1].id), 1u);
}

// After the styles file is broken, a save still takes effect in memory and clears the dirty state.
// The editor reports that the change did not reach the disk. A later duplicate reports the same
// failure in an alert title instead.
TEST_F(EditorTest, AFailedWriteIsShown) {
    auto style = addCustom("Notes");
    open();
    select(style.id);
    breakStylesFile();
    typeName(" 2");
    footer("styles.action.save")->onClick();
    // The change is in effect, and the user learns it did not reach the disk.
    EXPECT_EQ(service->customStyles()[0].name, "Notes 2");
    EXPECT_FALSE(editor().isDirty());
    EXPECT_FALSE(editor().validationLabel()->isHidden());
    EXPECT_NE(editor().validationLabel()->text().toStdString().find("could not be saved"), std::string::npos);

    select("builtin.polish");
    footer("styles.action.duplicate")->onClick();
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().title.find("could not be saved"), std::string::npos);
}

// An editable style with an empty prompt shows the placeholder until the first character is typed.
TEST_F(EditorTest, EmptyPromptShowsPlaceholder) {
    auto style = addCustom("Empty", "");
    open();
    select(style.id);
    EXPECT_TRUE(editor().promptView()->showsPlaceholder());
    EXPECT_EQ(editor().promptView()->placeholderText().toStdString(), L("styles.placeholder.prompt"));
    QTest::keyClicks(editor().promptView(), "a");
    EXPECT_FALSE(editor().promptView()->showsPlaceholder());
}

// The read-only built-in "None" has no prompt and invites no typing; a long name shows its start.
TEST_F(EditorTest, ReadOnlyEmptyPromptHasNoPlaceholderAndLongNamesShowTheirStart) {
    open();
    select("builtin.none");
    EXPECT_TRUE(editor().promptView()->isReadOnly());
    EXPECT_TRUE(editor().promptView()->placeholderText().isEmpty());

    // The name is more than 200 characters long. With the cursor at position 0, the field shows
    // its start rather than its end.
    auto style = addCustom("Start of a long name " + std::string(200, 'n') + " end");
    controller->window()->show();
    pump();
    select(style.id);
    EXPECT_EQ(editor().nameField()->textField->cursorPosition(), 0);
    // An editable style shows the placeholder text again after the read-only None cleared it.
    EXPECT_EQ(editor().promptView()->placeholderText().toStdString(), L("styles.placeholder.prompt"));
}

// Each shot captures the editor's parent pane. The custom style gets its emoji through
// updateCustom before the window opens.
TEST_F(EditorTest, Renders) {
    auto custom = addCustom("Meeting notes", "Summarise the dictation as meeting notes.\nList decisions first, then action items with owners.");
    custom.emoji = "📝";
    ASSERT_TRUE(service->updateCustom(custom).hasValue());
    auto render = [&](const std::string& id, const char* name) {
        select(id);
        QWidget* pane = editor().view()->parentWidget();
        ASSERT_NE(pane, nullptr);
        testsupport::renderPng(*pane, "styles", name);
    };
    open();
    controller->window()->show();
    pump();
    render("builtin.polish", "editor-builtin-key");
    render(custom.id, "editor-custom-key");
    // Ctrl+End puts the caret after the existing prompt. The 5000 inserted characters then push it
    // past the limit, so Save shows the error that is rendered next.
    QTest::keyClick(editor().promptView(), Qt::Key_End, Qt::ControlModifier);
    editor().promptView()->insertPlainText(QString(5000, 'x'));
    footer("styles.action.save")->onClick();
    pump();
    testsupport::renderPng(*editor().view()->parentWidget(), "styles", "editor-error");
    // Discard (index 1) lets the editor switch away, so the key can be removed and both styles
    // rendered again without one.
    answers = {1};
    ASSERT_TRUE(editor().canSwitchAway());
    hasKey = false;
    availability->keyChanged();
    render("builtin.polish", "editor-builtin-nokey");
    render(custom.id, "editor-custom-nokey");
}
