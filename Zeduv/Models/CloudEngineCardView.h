#pragma once
// The card at the top of the engine pane that presents the cloud engine: a radio to choose
// it, the stored key's masked form, the key field, Replace and Delete, the get-key button and
// the reason of the last cloud failure. It shows one state, fixed at creation, and reports the
// user's actions through callbacks; the owner replaces the card when the cloud state changes
// and writes its messages into errorLabel(). It changes its own rows only while the user
// replaces the key.
#include "Zeduv/Interface/ChromaFillView.h"
#include "kit/CloudCardState.h"

#include <QString>

#include <functional>

class QVBoxLayout;

namespace zeduv {

class CloudGlyphView;
class CloudRadioView;
class KitLabel;
class VLBanner;
class VLButton;
class VLPillField;

class CloudEngineCardView : public ChromaFillView {
public:
    explicit CloudEngineCardView(kit::CloudCardState state, QWidget* parent = nullptr);

    std::function<void()> onUseCloud;
    std::function<void()> onDisableCloud;
    std::function<void(const QString&)> onPasteKey;
    std::function<void()> onReplaceKey;
    std::function<void()> onDeleteKey;
    std::function<void()> onGetKey;

    const kit::CloudCardState& state() const { return state_; }
    bool isEditingKey() const { return editingKey_; }
    // The error line: empty and hidden at creation; the owner fills and shows it.
    KitLabel* errorLabel() const { return errorLabel_; }

    // The views of the rows now shown (null when the state has none).
    CloudRadioView* radioView() const { return radio_; }
    CloudGlyphView* glyphView() const { return glyph_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* subtitleLabel() const { return subtitle_; }
    VLButton* replaceButton() const { return replace_; }
    VLButton* deleteButton() const { return delete_; }
    KitLabel* privacyLabel() const { return privacy_; }
    KitLabel* explanationLabel() const { return explanation_; }
    VLBanner* banner() const { return banner_; }
    VLPillField* keyField() const { return keyField_; }
    // The get-key button or, while replacing, Cancel.
    VLButton* keyRowButton() const { return keyRowButton_; }
    // Every row in order, the error line last.
    std::vector<QWidget*> rows() const;

    // What the card is painted with.
    struct Look {
        double borderWidth = 1;
        DynamicColor border;
        bool gradient = false;
    };
    Look look() const;

    double corner() const override { return 16; }
    // Only rows that wrap make the height follow the width (the header alone, while a key is
    // checked, has a height of its own).
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void buildScaffold();
    void populate();
    void rebuild();
    QWidget* headerRow();
    QWidget* pasteRow(bool withGetKey);
    KitLabel* privacyLine();
    VLBanner* warningBanner(const QString& message);
    bool offersReplace() const;

    kit::CloudCardState state_;
    bool editingKey_ = false;
    QVBoxLayout* content_ = nullptr;
    KitLabel* errorLabel_ = nullptr;
    CloudRadioView* radio_ = nullptr;
    CloudGlyphView* glyph_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    VLButton* replace_ = nullptr;
    VLButton* delete_ = nullptr;
    KitLabel* privacy_ = nullptr;
    KitLabel* explanation_ = nullptr;
    VLBanner* banner_ = nullptr;
    VLPillField* keyField_ = nullptr;
    VLButton* keyRowButton_ = nullptr;
};

}  // namespace zeduv
