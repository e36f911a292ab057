#pragma once
// Accessibility of the kit's own controls: the button is named by its bare title, the toggle
// is a check box valued 1 or 0, the slider is valued by its value and the drop-down is a
// combo box valued by its selected title.
namespace zeduv {

// Installs the interface factory once per process; every control's constructor calls it.
void installControlAccessibility();

}  // namespace zeduv
