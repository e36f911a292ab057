#pragma once
class QApplication;

namespace zeduv::DarkAppearance {
// The Fusion style with a dark palette: every window and view inherits it.
void apply(QApplication& app);
}  // namespace zeduv::DarkAppearance
