#pragma once
// One model of the onboarding model step: a radio dot, the display name, a badge (downloaded
// or recommended) and the size, on a rounded row that highlights when hovered or chosen.
#include "kit/ModelInfo.h"

#include <QWidget>

#include <functional>

namespace zeduv {

class KitLabel;
class VLBadge;
class VLRadioDot;

class ModelOnboardRow : public QWidget {
public:
    ModelOnboardRow(const kit::ModelInfo& model, bool downloaded, bool recommended, QWidget* parent = nullptr);

    std::function<void()> onClick;

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isHovering() const { return hovering_; }
    bool isRecommended() const { return recommended_; }
    void setDownloaded(bool downloaded);

    VLRadioDot* radio() const { return radio_; }
    KitLabel* nameLabel() const { return nameLabel_; }
    KitLabel* sizeLabel() const { return sizeLabel_; }
    VLBadge* badge() const { return badge_; }
    // The row's fill for its selection and hover.
    QColor background() const;

    QSize sizeHint() const override { return {400, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void applyState();
    void layoutContents();

    VLRadioDot* radio_;
    KitLabel* nameLabel_;
    KitLabel* sizeLabel_;
    VLBadge* badge_;
    bool recommended_;
    bool selected_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
};

}  // namespace zeduv
