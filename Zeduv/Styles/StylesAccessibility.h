#pragma once
// Accessibility of the styles window's own views: the sidebar rows, the emoji tile and its
// remove badge are buttons (the tile valued by its emoji); the accessibility press acts as a
// click.
namespace zeduv {
// Installs the interface factory once per process; the views' constructors call it.
void installStylesAccessibility();
}  // namespace zeduv
