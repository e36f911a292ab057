/*
 * Supplies accessibility interfaces for the kit's button, toggle, slider and select through one
 * factory that Qt consults for each object. It returns nullptr for anything else, so Qt falls back
 * to its own interfaces. The toggle and slider also expose a read-only value interface, since
 * setCurrentValue ignores its argument. Each interface reads the widget's current state whenever
 * it is queried.
 */
#include "Zeduv/Interface/ControlAccessibility.h"

#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLToggle.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <mutex>

namespace zeduv {

namespace {

class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(VLButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override {
        // The name is always the button's title, replacing the default name that QAccessibleWidget
        // would give.
        if (t == QAccessible::Name) return static_cast<VLButton*>(widget())->title();
        return QAccessibleWidget::text(t);
    }
};

class ToggleAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ToggleAccessible(VLToggle* toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt reaches the value interface only through interface_cast; without this branch no value
        // would be reported.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Checkable plus checked lets assistive tools announce the toggle as on or off.
        s.checked = toggle()->isOn();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        // The value text matches currentValue: on is 1 and off is 0.
        if (t == QAccessible::Value) return toggle()->isOn() ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return toggle()->isOn() ? 1 : 0; }
    // Writes from assistive tools are dropped, so the toggle cannot be changed this way.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    VLToggle* toggle() const { return static_cast<VLToggle*>(widget()); }
};

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(VLSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        // The value text is the slider's current value as a number.
        if (t == QAccessible::Value) return QString::number(slider()->value());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return slider()->maxValue(); }
    QVariant minimumValue() const override { return slider()->minValue(); }
    // The smallest step reported is the scale's arrowStep.
    QVariant minimumStepSize() const override { return slider()->scale().arrowStep(); }

private:
    VLSlider* slider() const { return static_cast<VLSlider*>(widget()); }
};

class SelectAccessible : public QAccessibleWidget {
public:
    explicit SelectAccessible(VLSelect* select) : QAccessibleWidget(select, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        // With no selection the value is an empty string.
        if (t == QAccessible::Value) return static_cast<VLSelect*>(widget())->selectedTitle().value_or(QString());
        return QAccessibleWidget::text(t);
    }
};

// The class-name key is ignored; the control type is found with qobject_cast, in this order.
QAccessibleInterface* controlInterface(const QString&, QObject* object) {
    if (auto* button = qobject_cast<VLButton*>(object)) return new ButtonAccessible(button);
    if (auto* toggle = qobject_cast<VLToggle*>(object)) return new ToggleAccessible(toggle);
    if (auto* slider = qobject_cast<VLSlider*>(object)) return new SliderAccessible(slider);
    if (auto* select = qobject_cast<VLSelect*>(object)) return new SelectAccessible(select);
    return nullptr;
}

}  // namespace

void installControlAccessibility() {
    static std::once_flag once;
    // call_once installs the factory a single time, however many controls are constructed and from
    // however many threads.
    std::call_once(once, [] { QAccessible::installFactory(controlInterface); });
}

}  // namespace zeduv
