#pragma once
// One card of the Permissions pane: the permission's symbol on a tile, its title and detail,
// a dot and text for its state, and a button that asks for it while it is missing. The
// border takes the state colour; before the first reading it is a hairline.
#include "Zeduv/Interface/ChromaFillView.h"
#include "Zeduv/Onboarding/PermissionStatus.h"

#include <functional>
#include <optional>
#include <string>

namespace zeduv {

class KitLabel;
class SymbolTile;
class VLButton;

class PermissionCardView : public ChromaFillView {
public:
    PermissionCardView(const std::string& symbolName, const QString& title, const QString& detail,
                       const QString& actionTitle, std::function<void()> onAction, QWidget* parent = nullptr);

    const DynamicColor& fill() const override;
    double corner() const override { return 16; }

    // Shows a state: the dot, the text, the icon, the border; the button only while missing.
    void setStatus(PermissionStatus status);
    const std::optional<PermissionStatus>& currentStatus() const { return currentStatus_; }
    // The state colour of a status (colour tokens shared by both cards).
    static const DynamicColor& stateColor(PermissionStatus status);
    QColor borderColor() const;

    SymbolTile* iconTile() const { return iconTile_; }
    KitLabel* statusDot() const { return statusDot_; }
    KitLabel* statusLabel() const { return statusLabel_; }
    VLButton* actionButton() const { return actionButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolTile* iconTile_ = nullptr;
    KitLabel* statusDot_ = nullptr;
    KitLabel* statusLabel_ = nullptr;
    VLButton* actionButton_ = nullptr;
    std::optional<PermissionStatus> currentStatus_;
    std::function<void()> onAction_;
};

}  // namespace zeduv
