#pragma once
// Custom language rows and chips that act like controls: a role (check box, radio button or
// button), a label, a value (1 when ticked or current, 0 otherwise) and the press action,
// answered through Qt's accessibility interfaces.
#include <QAccessible>
#include <QString>

#include <optional>

namespace zeduv {

class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleLabel() const = 0;
    virtual std::optional<int> accessibleValue() const { return std::nullopt; }
    virtual void accessiblePress() = 0;
};

// Installs the interface factory for AccessibleControl widgets once per process.
void installLanguageAccessibility();

}  // namespace zeduv
