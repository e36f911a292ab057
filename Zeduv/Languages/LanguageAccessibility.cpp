/*
 * Exposes widgets that also implement AccessibleControl to Qt's accessibility layer: an installed
 * factory wraps each such widget in a ControlAccessible. The wrapper forwards the role, the name
 * and the press action to the control. Only when the control reports a value does it also act as a
 * 0-to-1 value interface and mark the widget checkable, checked when the value is 1.
 * LanguageCycleChip calls installLanguageAccessibility from its constructor, and the once flag
 * keeps the factory registered a single time however many chips are built.
 */
#include "Zeduv/Languages/LanguageAccessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <mutex>

namespace zeduv {

namespace {

class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlAccessible(QWidget* widget, AccessibleControl* control)
        : QAccessibleWidget(widget, control->accessibleRole()), control_(control) {}

    // The value interface is offered only while accessibleValue returns a number, so a control
    // without a value looks to assistive tools like a plain widget with a press action.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && control_->accessibleValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto value = control_->accessibleValue()) {
            s.checkable = true;
            s.checked = *value == 1;
        }
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return control_->accessibleLabel();
        if (t == QAccessible::Value) {
            if (const auto value = control_->accessibleValue()) return QString::number(*value);
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) control_->accessiblePress();
    }
    // A control without a value reports 0 here, though interface_cast never hands this interface
    // out for such a control.
    QVariant currentValue() const override { return control_->accessibleValue().value_or(0); }
    // Assistive tools cannot set the value; a change only comes through the press action.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    AccessibleControl* control_;
};

QAccessibleInterface* languageInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Both casts must succeed. Any other object gets null, so Qt falls back to its own interfaces
    // for it.
    auto* control = dynamic_cast<AccessibleControl*>(object);
    if (!widget || !control) return nullptr;
    return new ControlAccessible(widget, control);
}

}  // namespace

void installLanguageAccessibility() {
    // std::call_once also makes concurrent first calls register the factory just once.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(languageInterface); });
}

}  // namespace zeduv
