/*
 * Builds the Help pane's feedback form and turns its contents into a mailto link. The description
 * view's changes drive textDidChange, which enables Submit once the text is long enough;
 * submitFeedback reads the selected category and the text, composes subject and body, and passes
 * the encoded link to openURL. copyEmailAddress puts the support address on the clipboard and
 * briefly retitles its button. Widgets are held through QPointer, so every handler checks they
 * still exist.
 */
#include "Zeduv/Settings/HelpSettingsViewController.h"

#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLSelect.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <chrono>

namespace zeduv {

namespace {

// Tertiary-coloured 10.5-point text; wrap is off for the label that sits beside the copy button on
// one line.
KitLabel* smallLabel(const QString& text, bool wrap) {
    auto* label = new KitLabel(text);
    label->setFont(VLFont::system(10.5));
    label->setColor(VLColor::textTertiary());
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

// openURL is a plain member, so a test can swap in its own opener before Submit is clicked.
HelpSettingsViewController::HelpSettingsViewController()
    : openURL([](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

QString HelpSettingsViewController::paneTitle() const { return Lq("settings.help.title"); }
QString HelpSettingsViewController::paneSubtitle() const { return Lq("settings.help.subtitle"); }

// Built once and returned by reference; buildContent localises each key in this order for the
// menu.
const std::vector<std::string>& HelpSettingsViewController::categoryKeys() {
    static const std::vector<std::string> keys = {
        "settings.help.category.transcription", "settings.help.category.hotkey", "settings.help.category.insertion",
        "settings.help.category.localization",  "settings.help.category.crash",  "settings.help.category.feature",
        "settings.help.category.other"};
    return keys;
}

// Example: "ab" plus "e" with a combining accent is three graphemes, so 3, though the string has
// four code units.
int HelpSettingsViewController::perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    // Empty text yields 0 whatever the finder reports for it.
    return text.isEmpty() ? 0 : count;
}

QString HelpSettingsViewController::subject(const QString& category) { return "[Zeduv] " + category; }

// The body is the category, a blank line, the description, then a separator line with the
// application version and the operating system's name and version.
QString HelpSettingsViewController::body(const QString& category, const QString& description) {
    return "Category: " + category + "\n\nDescription:\n" + description + "\n\n---\nApp: Zeduv " + qs(AppVersion::shortVersion()) +
           "\nOS: " + qs(AppVersion::osName()) + " " + qs(AppVersion::osVersion());
}

// Every byte outside the unreserved characters is percent-encoded, so "&", "=", "#", "+",
// "%" and line breaks in the text stay text.
QUrl HelpSettingsViewController::mailtoURL(const QString& subject, const QString& body) {
    QUrl url;
    url.setScheme("mailto");
    url.setPath(supportAddress);
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    // The query is already percent-encoded ASCII, so it is read as Latin-1 and set in strict mode,
    // which keeps the encoding as built instead of re-encoding it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void HelpSettingsViewController::buildContent() {
    const auto fullWidth = [this](QWidget* view) {
        addRow(view);
        letTheWindowDecideTheWidth(view);
    };
    addGroup(Lq("settings.help.category.label"));
    QStringList categories;
    for (const std::string& key : categoryKeys()) categories << Lq(key);
    // The menu shows localised titles; submitFeedback later reads the selected title, not the key.
    auto* select = new VLSelect(categories, VLSelect::Size::field);
    categorySelect_ = select;
    fullWidth(select);

    addGroup(Lq("settings.help.description.label"));
    auto* descriptionCard = new ChromaCardView();
    // The card has a fixed height; the text view inside scrolls vertically and never horizontally,
    // wrapping at its width.
    descriptionCard->setFixedHeight(130);
    auto* cardLayout = new QVBoxLayout(descriptionCard);
    cardLayout->setContentsMargins(6, 6, 6, 6);
    auto* text = new PlaceholderTextView();
    text->resize(400, 120);
    text->setPlaceholderText(Lq("settings.help.description.placeholder"));
    text->setFont(VLFont::system(13));
    text->setTextContainerInset({6, 8});
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    // The view, its viewport and its style sheet are all made transparent so the card's fill shows
    // behind the text.
    text->setAttribute(Qt::WA_TranslucentBackground);
    text->viewport()->setAutoFillBackground(false);
    text->setStyleSheet("QTextEdit { background: transparent; }");
    descriptionTextView_ = text;
    // The connection's context is the text view, so the handler stops when the view is destroyed;
    // the QPointer check covers the rest.
    QObject::connect(text, &QTextEdit::textChanged, text, [this, alive = QPointer<PlaceholderTextView>(text)] {
        if (alive) textDidChange();
    });
    cardLayout->addWidget(text);
    fullWidth(descriptionCard);

    startUnnamedGroup();
    auto* submit = new VLButton(Lq("settings.help.submit"), VLButton::Style::primary, VLButton::Size::regular);
    // Submit starts disabled; only textDidChange enables it, once the description is long enough.
    submit->setEnabled(false);
    submit->onClick = [this, alive = QPointer<VLButton>(submit)] {
        if (alive) submitFeedback();
    };
    submitButton_ = submit;
    auto* submitRow = new QWidget();
    auto* submitLayout = new QHBoxLayout(submitRow);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    submitLayout->addWidget(submit);
    submitLayout->addStretch(1);
    addRow(submitRow);

    // The same versions the mail body carries, shown so the user sees what will be sent.
    const QString footer = Lq("settings.help.footer", {AppVersion::shortVersion(), AppVersion::osName() + " " + AppVersion::osVersion()});
    fullWidth(smallLabel(footer, true));

    auto* mailRow = new QWidget();
    auto* mailLayout = new QHBoxLayout(mailRow);
    mailLayout->setContentsMargins(0, 0, 0, 0);
    mailLayout->setSpacing(4);
    mailLayout->addWidget(smallLabel(Lq("settings.help.noMailClient"), false), 0, Qt::AlignVCenter);
    auto* copy = new VLButton(Lq("settings.help.copyEmail"), VLButton::Style::link, VLButton::Size::regular);
    copy->onClick = [this, alive = QPointer<VLButton>(copy)] {
        if (alive) copyEmailAddress();
    };
    copyEmailButton_ = copy;
    mailLayout->addWidget(copy, 0, Qt::AlignVCenter);
    mailLayout->addStretch(1);
    addRow(mailRow);
    addBottomSpacer(16);
}

void HelpSettingsViewController::textDidChange() {
    // Called before the form exists or after its widgets are gone, it does nothing.
    if (!descriptionTextView_ || !submitButton_) return;
    descriptionTextView_->viewport()->update();
    // Example: nine graphemes keep Submit disabled; the tenth enables it.
    submitButton_->setEnabled(perceivedLength(descriptionTextView_->toPlainText()) > minimumDescriptionLength);
    // The label colour is refreshed after the enabled state changes so the title matches it.
    submitButton_->updateLabelColor();
}

void HelpSettingsViewController::submitFeedback() {
    // Without a selection or a select, the category is empty and the subject is just the prefix.
    const QString category = categorySelect_ ? categorySelect_->selectedTitle().value_or(QString()) : QString();
    const QString description = descriptionTextView_ ? descriptionTextView_->toPlainText() : QString();
    const QUrl url = mailtoURL(subject(category), body(category, description));
    // An invalid link is dropped silently: nothing is opened and no message is shown.
    if (!url.isValid()) return;
    if (auto open = openURL) open(url);
}

// Each click schedules its own return of the title, 2 s later.
void HelpSettingsViewController::copyEmailAddress() {
    // The clipboard is cleared before the address is set, so no earlier content of other formats
    // is left beside it.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(supportAddress);
    }
    if (!copyEmailButton_) return;
    copyEmailButton_->setTitle(Lq("settings.help.emailCopied"));
    QPointer<VLButton> button = copyEmailButton_;
    // The timer is tied to the button and also checks it, so a destroyed button is never touched.
    // Clicks at 0 s and 1.5 s restore the title at 2 s, and again at 3.5 s.
    KitTimers::current().singleShot(std::chrono::milliseconds(2000), button, [button] {
        if (button) button->setTitle(Lq("settings.help.copyEmail"));
    });
}

}  // namespace zeduv
