#pragma once
// The one procedure by which every design-review picture is taken: the view is shown
// without ever reaching the screen (no window is mapped), what is posted is delivered,
// animations and delayed reveals are run to their end, and the view with its children is
// painted into an image of two pixels per point.
#include <QImage>
#include <QWidget>

#include <string>

namespace zeduv::DesignQACapture {

constexpr double pixelsPerPoint = 2;

// Shows the view's window unmapped (Qt::WA_DontShowOnScreen) when it is not shown yet.
void showUnmapped(QWidget& view);
// Delivers posted layout requests and queued calls, then moves time to the end of every
// animation and kit timer.
void finish();
// The view painted at two pixels per point (after showUnmapped and finish).
QImage render(QWidget& view);
// render, then the gallery writes the picture and prints its line. False when nothing
// was written.
bool capture(QWidget& view, const std::string& fileName);

}  // namespace zeduv::DesignQACapture
