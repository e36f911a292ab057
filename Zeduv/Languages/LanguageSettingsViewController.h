#pragma once
// The Language section of the settings window: the cycle strip with the favourite languages,
// a search field and the list of all languages, one order row each. The pane keeps no
// language state: every change goes to the language store, and the pane redraws from the
// store whenever it announces a change, whoever made it.
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Languages/StyledText.h"
#include "platform/core/Notifications.h"

#include <QMetaObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kit {
class TranscriptionLanguageStore;
}

namespace zeduv {

class LanguageOrderRowView;

class LanguageSettingsViewController : public ChromaPaneViewController {
public:
    // The store of the process and its notification centre unless a test passes its own.
    LanguageSettingsViewController();
    LanguageSettingsViewController(kit::TranscriptionLanguageStore& store, platform::core::NotificationCenter& center);
    ~LanguageSettingsViewController() override;

    QString paneTitle() const override;
    QString paneSubtitle() const override { return {}; }
    void buildContent() override;

    // What is shown.
    LanguageCycleStripView* strip() const { return strip_; }
    VLPillField* searchField() const { return searchField_; }
    QWidget* listHost() const { return listHost_; }
    const std::map<std::string, LanguageOrderRowView*>& rowViews() const { return rowViews_; }
    const QString& searchQuery() const { return searchQuery_; }
    // The text of the last accessibility announcement.
    const QString& lastAnnouncement() const { return lastAnnouncement_; }

    // Rows under the pointer (global coordinates) take the hover look, the others lose it.
    void applyHover(QPoint globalPoint);
    // Where the pointer is, in global coordinates; tests replace it.
    static std::function<QPoint()>& pointerSource();

private:
    void refresh();
    void rebuildList();
    void submitSearch();
    void toggle(const std::string& code);
    void removeLanguage(const std::string& code);
    void activate(const std::string& code);
    StyledText caption(const QString& activeName) const;
    std::vector<std::string> matches() const;

    kit::TranscriptionLanguageStore& store_;
    platform::core::NotificationCenter& center_;
    QPointer<LanguageCycleStripView> strip_;
    QPointer<VLPillField> searchField_;
    QPointer<QWidget> listHost_;
    QPointer<QWidget> listStack_;
    QString searchQuery_;
    std::map<std::string, LanguageOrderRowView*> rowViews_;
    QMetaObject::Connection scrollObserver_;
    platform::core::NotificationCenter::Observer languageObserver_;
    QString lastAnnouncement_;
    // Callbacks hold this weakly: they do nothing once the pane is gone.
    std::shared_ptr<LanguageSettingsViewController*> alive_;
};

}  // namespace zeduv
