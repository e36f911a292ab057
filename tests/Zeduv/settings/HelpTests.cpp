/*
 * Tests the help pane: when the submit button turns on, how the mailto link is built from the
 * chosen category and the typed description, and when the copy button's title resets. Each test
 * builds a HelpSettingsViewController and calls view() so its controls exist, then drives those
 * controls directly. The link test replaces openURL with a collector, so the link can be read and
 * no mail program starts. The copy test moves time with the fixture's animation driver.
 */
#include "SettingsTestSupport.h"

#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Settings/HelpSettingsViewController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

using namespace zeduv;
using settingstest::SettingsTest;

namespace {

class Help : public SettingsTest {};

// A query value of the link, decoded once, as a mail program reads it.
QString queryValue(const QUrl& url, const QString& key) {
    // The query is split while still fully encoded, so each value is percent-decoded exactly once;
    // an '&' typed into the description only survives as data if it reached the link encoded.
    for (const QString& pair : url.query(QUrl::FullyEncoded).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (pair.left(eq) == key) return QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
    }
    // No expected value equals this text, so a key that is absent fails the comparison.
    return "<missing>";
}

}  // namespace

TEST_F(Help, SubmitNeedsMoreThanNineCharacters) {
    HelpSettingsViewController pane;
    pane.view();
    PlaceholderTextView* text = pane.descriptionTextView();
    VLButton* submit = pane.submitButton();
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(text->showsPlaceholder());
    // The threshold counts grapheme clusters: nine thumbs with skin tone are eighteen code points
    // and thirty-six UTF-16 units yet stay disabled, while ten e-plus-accent pairs are twenty code
    // points and count as ten.
    const struct {
        QString typed;
        bool enabled;
    } cases[] = {
        {"123456789", false},
        {"1234567890", true},
        {"          ", true},                                      // spaces count
        {QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"), false},  // nine clusters, eighteen code points
        {QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), true},
    };
    for (const auto& c : cases) {
        text->setPlainText(c.typed);
        EXPECT_EQ(submit->isEnabled(), c.enabled) << c.typed.toStdString();
        // Any typed text hides the placeholder, even ten spaces.
        EXPECT_FALSE(text->showsPlaceholder());
    }
    // Dropping back to nine characters turns the button off again, so the check runs on every
    // edit.
    text->setPlainText("123456789");
    EXPECT_FALSE(submit->isEnabled());
}

TEST_F(Help, TheLinkCarriesTheExactSubjectAndBody) {
    HelpSettingsViewController pane;
    std::vector<QUrl> opened;
    pane.openURL = [&](const QUrl& url) { opened.push_back(url); };
    pane.view();
    // Index 4 is the category whose name appears below as "Crash or freeze".
    pane.categorySelect()->setSelectedIndex(4);
    // The text holds each character that could end or split a query value, plus a literal "%41"
    // that must stay as typed and a character outside the BMP.
    const QString typed = QString::fromUtf8("a&b=c #d +e 100% %41\nline two 🎤");
    pane.descriptionTextView()->setPlainText(typed);
    ASSERT_TRUE(pane.submitButton()->isEnabled());
    pane.submitFeedback();
    ASSERT_EQ(opened.size(), 1u);
    const QUrl url = opened.front();
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), HelpSettingsViewController::supportAddress);
    EXPECT_EQ(queryValue(url, "subject"), "[Zeduv] Crash or freeze");
    const QString expectedBody = "Category: Crash or freeze\n\nDescription:\n" + typed + "\n\n---\nApp: Zeduv " +
                                 QString::fromStdString(AppVersion::shortVersion()) + "\nOS: " +
                                 QString::fromStdString(AppVersion::osName()) + " " + QString::fromStdString(AppVersion::osVersion());
    EXPECT_EQ(queryValue(url, "body"), expectedBody);
    // The delimiters of the description never reach the link as delimiters.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    // The single '&' is the one between subject and body.
    EXPECT_EQ(encoded.count('&'), 1);
    EXPECT_EQ(encoded.count('#'), 0);
    EXPECT_EQ(encoded.count('+'), 0);
    EXPECT_EQ(encoded.count(' '), 0);
    // Qt's own parser reads the same values back.
    QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), expectedBody);
}

TEST_F(Help, EachCopyClickResetsTwoSecondsLater) {
    HelpSettingsViewController pane;
    pane.view();
    VLButton* copy = pane.copyEmailButton();
    const QString idle = copy->title();
    pane.copyEmailAddress();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), HelpSettingsViewController::supportAddress);
    EXPECT_EQ(copy->title(), "Copied!");
    driver->advance(1000);
    // The second click, one second in, does not push the reset back: the title returns at 2000 ms
    // after the first click, not at 3000 ms.
    pane.copyEmailAddress();
    driver->advance(999);
    EXPECT_EQ(copy->title(), "Copied!");
    driver->advance(1);
    EXPECT_EQ(copy->title(), idle);  // two seconds after the first click
}
