#pragma once
// The Transcription section: the AI-style card and the manual formatting rules (automatic
// punctuation, capitalisation of the first letter, what follows a dictation). While a style
// is in charge (a style other than none is active and a cloud key is stored) the manual
// rows are dimmed and each shows that the style handles it.
//
// The style card belongs to the styles room: it comes through `styleCardMaker`, set once
// for the process. Without a maker (or without a style service) the pane has no card.
#include "Zeduv/Contracts/SettingsPaneAppearing.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLSegmented.h"
#include "Zeduv/Interface/VLToggle.h"
#include "kit/StyleRowState.h"
#include "platform/core/Notifications.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeduv {

class AIStylesService;
class CloudAvailability;
class KitLabel;
class VLSegmented;
class VLToggle;

class TranscriptionSettingsViewController : public ChromaPaneViewController, public SettingsPaneAppearing {
public:
    // What the card reports to the pane.
    struct StyleCardCallbacks {
        std::function<void()> onGetKey;                         // the user asked for a cloud key
        std::function<void()> onManageStyles;                   // open the styles window
        std::function<void(const std::string&)> onSelectStyle;  // a style id
    };
    // The card: its view (placed in the pane, which owns it from then on) and how to show
    // a state (animated or not).
    struct StyleCard {
        QWidget* view = nullptr;
        std::function<void(kit::StyleRowState, bool animated)> render;
    };
    using StyleCardMaker = std::function<StyleCard(AIStylesService&, const StyleCardCallbacks&)>;
    // The process's card maker; empty: no card.
    static StyleCardMaker& styleCardMaker();

    TranscriptionSettingsViewController();
    ~TranscriptionSettingsViewController() override;

    std::shared_ptr<AIStylesService> aiStylesService;
    // A different, non-null object gets an observer that refreshes the card (animated).
    void setCloudAvailability(std::shared_ptr<CloudAvailability> availability);
    const std::shared_ptr<CloudAvailability>& cloudAvailability() const { return cloudAvailability_; }
    std::function<void()> onGetKey;

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;
    void viewWillAppear() override;

    // The stored settings, true when absent.
    static bool autoPunctuation();
    static bool capitalizeFirstLetter();

    // The card's state from the cloud availability.
    kit::StyleRowState styleRowState() const;
    // A style rewrites the dictations: one other than none is active and a key is stored.
    bool styleInCharge() const;

    VLToggle* autoPunctuationSwitch() const { return autoPunctuationSwitch_; }
    VLToggle* capitalizeSwitch() const { return capitalizeSwitch_; }
    VLSegmented* trailingFormatControl() const { return trailingFormatControl_; }
    const std::vector<QWidget*>& basicFormattingViews() const { return basicFormattingViews_; }
    const std::vector<KitLabel*>& handoverLabels() const { return handoverLabels_; }
    QWidget* styleHintView() const { return styleHintView_; }
    QWidget* styleRowHost() const { return styleRowHost_; }
    QWidget* styleRowView() const { return styleRowView_; }
    // The opacity the manual rows are drawn at (1 or 0.45).
    double basicFormattingOpacity() const { return rowsOpacity_; }

    void refreshStyleRow(bool animated);

private:
    struct ToggleRow {
        QWidget* row;
        VLToggle* toggle;
    };
    ToggleRow makeToggleRow(const QString& label, bool on, std::function<void(bool)> onChange);
    QWidget* makeTrailingFormatRow();
    QWidget* rowWithLabel(const QString& label);
    KitLabel* addHandoverLabel(QWidget* row);
    void updateBasicFormattingState();
    void subscribeToStylesIfNeeded();

    std::shared_ptr<CloudAvailability> cloudAvailability_;
    QPointer<VLToggle> autoPunctuationSwitch_;
    QPointer<VLToggle> capitalizeSwitch_;
    QPointer<VLSegmented> trailingFormatControl_;
    QPointer<QWidget> styleRowHost_;
    QPointer<QWidget> styleRowView_;
    std::function<void(kit::StyleRowState, bool)> renderStyleRow_;
    std::vector<QWidget*> basicFormattingViews_;
    std::vector<KitLabel*> handoverLabels_;
    std::vector<QWidget*> formattingControls_;
    QPointer<QWidget> styleHintView_;
    double rowsOpacity_ = 1;
    std::optional<platform::core::NotificationCenter::Observer> stylesObserver_;
    // Observers handed out hold this weakly.
    std::shared_ptr<TranscriptionSettingsViewController*> self_;
};

}  // namespace zeduv
