#pragma once
// The Help section: a feedback form. The user picks a category and describes the problem;
// Submit hands a mail to the support address (category in the subject; description, the
// application's and the system's versions in the body) to the user's mail program through a
// mailto link. The link is opened as a URL (never through a shell), every value in it
// percent-encoded. A link button copies the support address for those without a mail program.
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLSelect.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace zeduv {

class PlaceholderTextView;
class VLButton;
class VLSelect;

class HelpSettingsViewController : public ChromaPaneViewController {
public:
    static constexpr const char* supportAddress = "support@zeduv.app";
    // The description needs more user-perceived characters than this before Submit works.
    static constexpr int minimumDescriptionLength = 9;

    HelpSettingsViewController();

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;

    // How the link is opened; by default QDesktopServices (the desktop's mail program).
    std::function<void(const QUrl&)> openURL;

    // The category keys in menu order.
    static const std::vector<std::string>& categoryKeys();
    // User-perceived characters (grapheme clusters), nothing trimmed.
    static int perceivedLength(const QString& text);
    // The mail's subject and body, and the link that carries them.
    static QString subject(const QString& category);
    static QString body(const QString& category, const QString& description);
    static QUrl mailtoURL(const QString& subject, const QString& body);

    VLSelect* categorySelect() const { return categorySelect_; }
    PlaceholderTextView* descriptionTextView() const { return descriptionTextView_; }
    VLButton* submitButton() const { return submitButton_; }
    VLButton* copyEmailButton() const { return copyEmailButton_; }

    void textDidChange();
    void submitFeedback();
    void copyEmailAddress();

private:
    QPointer<VLSelect> categorySelect_;
    QPointer<PlaceholderTextView> descriptionTextView_;
    QPointer<VLButton> submitButton_;
    QPointer<VLButton> copyEmailButton_;
};

}  // namespace zeduv
