#pragma once
// The style editor, the right-hand pane of the styles window. Shows one style: a built-in
// style read-only (with Duplicate), a custom style editable when a cloud key is usable (Save,
// Cancel, Delete) and read-only under a get-key banner otherwise. Edits mark the window
// (title suffix and modified mark) until saved or cancelled; canSwitchAway asks about them.
// Every change goes through AIStylesService; alerts go through the injected runner. Main
// thread only.
#include "Zeduv/Foundation/Alert.h"
#include "Zeduv/Styles/StyleEditorLook.h"
#include "Zeduv/Styles/StylesSelection.h"
#include "kit/AIStyle.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QHBoxLayout;
class QWidget;

namespace zeduv {

class AIStylesService;
class ChromaCardView;
class CloudAvailability;
class CloudInfoBannerView;
class EmojiTileButton;
class KitLabel;
class PlaceholderTextView;
class VLBadge;
class VLBanner;
class VLButton;
class VLPillField;
class VLSelect;
class VLToggle;

class StylesDetailViewController {
public:
    using AlertRunner = std::function<int(const Alert&)>;
    // A view of the footer, at the leading or the trailing end of the action row.
    struct FooterSlot {
        enum class Side { leading, trailing };
        Side side;
        QWidget* view;
        static FooterSlot leading(QWidget* v) { return {Side::leading, v}; }
        static FooterSlot trailing(QWidget* v) { return {Side::trailing, v}; }
    };

    StylesDetailViewController(AIStylesService& stylesService, CloudAvailability& cloudAvailability,
                               std::function<void()> onGetKey, std::function<void()> onDeleted, AlertRunner runAlert);
    ~StylesDetailViewController();
    StylesDetailViewController(const StylesDetailViewController&) = delete;
    StylesDetailViewController& operator=(const StylesDetailViewController&) = delete;

    // The pane, built on first use.
    QWidget* view();

    // Shows the selection, discarding unsaved edits without asking. Always true.
    bool show(const StylesSelection& selection);
    // While edits are unsaved: follows a change of the key's usability (what may be edited,
    // the banner and the footer) and keeps the edited values.
    void refreshKeepingEdits();
    // Whether the selection may change now; asks about unsaved edits (Save, Discard, Cancel).
    bool canSwitchAway();

    // The actions of the footer buttons.
    void saveTapped();
    void cancelTapped();
    void deleteTapped();
    void duplicateTapped();

    bool isDirty() const { return isDirty_; }
    const std::optional<StylesSelection>& currentSelection() const { return currentSelection_; }
    const std::optional<kit::AIStyle>& editingStyle() const { return editingStyle_; }
    // What the pane shows for the current selection.
    const StyleEditorLook& look() const { return look_; }

    // The controls, for the window and for tests.
    VLBanner* upgradeBanner() const { return upgradeBanner_; }
    VLPillField* nameField() const { return nameField_; }
    KitLabel* nameLabel() const { return nameLabel_; }
    QWidget* nameLabelColumn() const { return nameLabelColumn_; }
    EmojiTileButton* emojiTile() const { return emojiTile_; }
    VLBadge* headerBadge() const { return headerBadge_; }
    KitLabel* readonlySubtitleLabel() const { return readonlySubtitleLabel_; }
    VLToggle* allowRewriteToggle() const { return allowRewriteToggle_; }
    VLSelect* trailingSelect() const { return trailingSelect_; }
    PlaceholderTextView* promptView() const { return promptView_; }
    KitLabel* promptCounterLabel() const { return promptCounterLabel_; }
    KitLabel* validationLabel() const { return validationLabel_; }
    CloudInfoBannerView* cloudInfoBanner() const { return cloudInfoBanner_; }
    KitLabel* readOnlyHintLabel() const { return readOnlyHintLabel_; }
    // The buttons of the action row, in order (leading, then trailing).
    std::vector<VLButton*> footerButtons() const;

    static const std::vector<kit::AIStyleTrailing>& trailingOptions();

private:
    void buildLayout();
    QWidget* buildHeaderRow();
    QWidget* buildOptionsRow();
    QWidget* buildPromptCard();
    void populate(const kit::AIStyle& style, bool editable);
    void applyEditability(bool editable);
    void updatePromptCounter();
    void rebuildActionRow(const std::vector<FooterSlot>& footer);
    std::vector<FooterSlot> builtInFooter();
    std::vector<FooterSlot> customFooter(bool editable);
    void wireDirtyObservers();
    void unwireDirtyObservers();
    void markEdited(bool promptEdit);
    void updateWindowTitleSuffix();
    kit::AIStyleTrailing selectedTrailing() const;
    kit::StyleRowState rowState() const;
    bool save();
    void showValidation(const std::string& text);
    void alertForError(const std::string& message);

    AIStylesService& stylesService_;
    CloudAvailability& cloudAvailability_;
    std::function<void()> onGetKey_;
    std::function<void()> onDeleted_;
    AlertRunner runAlert_;
    std::optional<StylesSelection> currentSelection_;
    StyleEditorLook look_;

    QPointer<QWidget> view_;
    VLBanner* upgradeBanner_ = nullptr;
    VLPillField* nameField_ = nullptr;
    KitLabel* nameLabel_ = nullptr;
    QWidget* nameLabelColumn_ = nullptr;
    EmojiTileButton* emojiTile_ = nullptr;
    VLBadge* headerBadge_ = nullptr;
    KitLabel* readonlySubtitleLabel_ = nullptr;
    VLToggle* allowRewriteToggle_ = nullptr;
    VLSelect* trailingSelect_ = nullptr;
    PlaceholderTextView* promptView_ = nullptr;
    QWidget* actionRowView_ = nullptr;
    QHBoxLayout* actionRow_ = nullptr;
    std::vector<QPointer<VLButton>> footerButtons_;
    KitLabel* promptCounterLabel_ = nullptr;
    KitLabel* validationLabel_ = nullptr;
    CloudInfoBannerView* cloudInfoBanner_ = nullptr;
    KitLabel* readOnlyHintLabel_ = nullptr;

    bool isDirty_ = false;
    bool isPopulating_ = false;
    std::optional<kit::AIStyle> editingStyle_;
    std::vector<QMetaObject::Connection> fieldObservers_;
    std::shared_ptr<StylesDetailViewController*> self_ = std::make_shared<StylesDetailViewController*>(this);
};

}  // namespace zeduv
