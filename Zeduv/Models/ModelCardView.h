#pragma once
// The card of one local model in the engine pane: the tier dot, the display name with its
// badge, the meta line, a control on the right and, while the model loads, a progress bar.
// Built once from its state; the pane replaces it when the state changes and only moves the
// bar and rewrites the meta line of a loading card in place.
#include "Zeduv/Interface/ChromaFillView.h"
#include "Zeduv/Models/ModelCardState.h"

#include <functional>
#include <string>

namespace zeduv {

class FallbackAccentBar;
class KitLabel;
class ModelRadioDot;
class VLBadge;
class VLButton;
class VLProgressBar;

class ModelCardView : public ChromaFillView {
public:
    using State = ModelCardState;
    using Phase = ModelCardPhase;

    explicit ModelCardView(State state, QWidget* parent = nullptr);

    std::function<void()> onSelect;  // a click on the card's body
    std::function<void()> onAction;  // a click on its button

    const State& state() const { return state_; }
    ModelRadioDot* radio() const { return radio_; }
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* metaLabel() const { return metaLabel_; }
    VLProgressBar* progressBar() const { return progressBar_; }
    // The right-hand control: a VLBadge, a KitLabel or a VLButton.
    QWidget* control() const { return control_; }
    VLButton* button() const;
    VLBadge* badge() const { return badge_; }
    FallbackAccentBar* accentBar() const { return accentBar_; }
    bool isHovering() const { return hovering_; }

    // The meta line of a phase with this card's other fields.
    std::string metaText(const Phase& phase) const { return ModelCards::metaText(state_, phase); }

    const DynamicColor& fill() const override { return fill_; }
    double corner() const override { return 14; }
    // What the card is painted with now (hover included).
    DynamicColor background() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void build();
    void layoutContents();
    int titleHeight() const;
    int metaHeight() const;
    QSize controlSize() const;

    State state_;
    DynamicColor fill_;
    ModelRadioDot* radio_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* metaLabel_ = nullptr;
    QWidget* control_ = nullptr;
    VLBadge* badge_ = nullptr;
    VLProgressBar* progressBar_ = nullptr;
    FallbackAccentBar* accentBar_ = nullptr;
    bool hovering_ = false;
};

}  // namespace zeduv
