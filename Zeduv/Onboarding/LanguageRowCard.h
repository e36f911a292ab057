#pragma once
// One language of the onboarding language step: a drawn check box, the language's title and,
// at the right, a badge on the first pick ("starts here"), a hint while hovered, or where a
// suggestion came from. The step sets the state and calls apply(); a click calls onClick.
#include "Zeduv/Languages/LanguageAccessibility.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace zeduv {

class KitLabel;
class LanguageCheckBox;

class LanguageRowCard : public QWidget, public AccessibleControl {
public:
    static constexpr int rowHeight = 40;

    LanguageRowCard(std::string code, const QString& title, std::optional<QString> sourceText, QWidget* parent = nullptr);

    std::function<void()> onClick;
    const std::string& code() const { return code_; }

    bool isChecked = false;
    bool isFirstPick = false;
    int nextPosition = 1;
    bool isHovering = false;
    std::optional<int> stop;  // the cycle number when ticked
    int stopCount = 0;

    void apply();
    QString accessibilityText() const;

    // What is shown.
    LanguageCheckBox* box() const { return box_; }
    KitLabel* nameLabel() const { return nameLabel_; }
    KitLabel* trailingLabel() const { return trailingLabel_; }
    QWidget* badge() const { return badge_; }
    const std::optional<QString>& sourceText() const { return sourceText_; }
    QColor fillColor() const;
    QColor nameColor() const;
    QColor trailingColor() const { return trailingColor_; }
    bool isEdgeVisible() const { return isChecked; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return accessibilityText(); }
    std::optional<int> accessibleValue() const override { return isChecked ? 1 : 0; }
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutParts();
    void setHover(bool hovering);

    std::string code_;
    std::optional<QString> sourceText_;
    LanguageCheckBox* box_;
    KitLabel* nameLabel_;
    KitLabel* trailingLabel_;
    QWidget* badge_;
    KitLabel* badgeLabel_;
    QColor trailingColor_;
    bool pressed_ = false;
};

}  // namespace zeduv
