#pragma once
// One language of the Language pane's list: a check box for "in the cycle", the name, and at
// the right the language's place in the cycle as an ordinal, a badge on the active language,
// or, while the pointer is over a picked language, the two actions dictate-in-this and
// remove. The owner sets the cycle state and calls apply(); the row reports clicks only.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Languages/LanguageAccessibility.h"

#include <QWidget>

#include <functional>
#include <string>

namespace zeduv {

class BorderlessTextButton;
class KitLabel;
class LanguageCheckBox;

class LanguageOrderRowView : public QWidget, public AccessibleControl {
public:
    struct Position {
        enum class Kind { stop, active, outside };
        Kind kind = Kind::outside;
        int n = 0;
        static Position stop(int n) { return {Kind::stop, n}; }
        static Position active(int n) { return {Kind::active, n}; }
        static Position outside() { return {}; }
        bool inCycle() const { return kind != Kind::outside; }
        friend bool operator==(const Position&, const Position&) = default;
    };

    static constexpr int rowHeight = 40;

    LanguageOrderRowView(std::string code, const QString& name, QWidget* parent = nullptr);

    const std::string& code() const { return code_; }
    std::function<void()> onToggle;
    std::function<void()> onActivate;

    Position position;
    int nextStop = 1;
    int stopCount = 0;
    bool isOnlyLanguage = false;
    bool isHovering = false;

    void apply();
    QString accessibilityText() const;
    void shakeCheckbox();

    // What is shown.
    LanguageCheckBox* box() const { return box_; }
    KitLabel* nameLabel() const { return nameLabel_; }
    KitLabel* trailingLabel() const { return trailingLabel_; }
    BorderlessTextButton* activateButton() const { return activateButton_; }
    BorderlessTextButton* removeButton() const { return removeButton_; }
    QWidget* badge() const { return badge_; }
    bool isEdgeVisible() const { return position.inCycle(); }
    QColor fillColor() const;
    QColor nameColor() const;
    bool nameIsSemibold() const { return position.inCycle(); }
    KeyedAnimations& animations() { return animations_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return accessibilityText(); }
    std::optional<int> accessibleValue() const override { return position.inCycle() ? 1 : 0; }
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
    bool showsButtons() const;

    std::string code_;
    LanguageCheckBox* box_;
    KitLabel* nameLabel_;
    KitLabel* trailingLabel_;
    BorderlessTextButton* activateButton_;
    BorderlessTextButton* removeButton_;
    QWidget* badge_;
    KitLabel* badgeLabel_;
    bool pressed_ = false;
    KeyedAnimations animations_;
};

}  // namespace zeduv
