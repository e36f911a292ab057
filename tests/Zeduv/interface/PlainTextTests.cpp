// User text in tooltips and alerts shows as typed and loads nothing.
#include "Zeduv/Interface/PlainText.h"
#include "support/HostileText.h"
#include "support/QtApp.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zeduv;

TEST(PlainText, TooltipsAndAlertTextsShowUserTextAsTyped) {
    testsupport::offscreenApp();
    for (const QString& name : testsupport::hostileNames()) {
        QWidget widget;
        PlainText::setToolTip(&widget, name);
        // The tooltip is shown the way Qt would show it. It must read exactly as the hostile name
        // and load nothing.
        const testsupport::ShownText tip = testsupport::shownAsQtShowsIt(widget.toolTip());
        EXPECT_EQ(tip.text, name);
        EXPECT_EQ(tip.loads, 0);

        QMessageBox box;
        // The name goes both into the title and, wrapped in curly quotes, into the informative
        // text.
        PlainText::setAlertTexts(box, name, QStringLiteral("“") + name + QStringLiteral("” cannot be deleted."));
        // These object names are the ones QMessageBox gives its title and informative labels.
        auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(title && informative);
        EXPECT_EQ(testsupport::shownBy(*title).text, name);
        const testsupport::ShownText message = testsupport::shownBy(*informative);
        EXPECT_EQ(message.text, QStringLiteral("“") + name + QStringLiteral("” cannot be deleted."));
        EXPECT_EQ(message.loads, 0);
        // A link in the alert must also not be able to open outside the app.
        EXPECT_FALSE(informative->openExternalLinks());
    }
    // Empty text sets an empty tooltip, not markup around nothing.
    EXPECT_TRUE(PlainText::toolTip(QString()).isEmpty()) << "no text, no tooltip";
    // A line break in the text survives as a line break.
    EXPECT_EQ(testsupport::shownAsQtShowsIt(PlainText::toolTip(QStringLiteral("one\ntwo"))).text, QStringLiteral("one\ntwo"));
}
