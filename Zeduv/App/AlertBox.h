#pragma once
// The application's alerts as message boxes: the application's icon, the texts as plain text
// (they carry user text: style and model names) and the buttons in order, the first the
// default. A question waits for its answer; it belongs to the window it concerns, and only
// that window waits with it. A notice waits for nothing: it stays up beside the other windows,
// which go on taking input, and goes when it is dismissed. A notice without an owner stays in
// front of every window of the application, those opened after it included.
#include "Zeduv/Foundation/Alert.h"

class QMessageBox;
class QWidget;

namespace zeduv::AlertBox {

// Shows the alert and returns the index of the button chosen (-1 when it was closed another
// way). Modal to `owner` when given, else to the whole application.
int ask(const Alert& alert, QWidget* owner = nullptr);

// Shows the alert without blocking anything, over `owner` when given, and returns at once;
// the box deletes itself when dismissed.
QMessageBox* notify(const Alert& alert, QWidget* owner = nullptr);

}  // namespace zeduv::AlertBox
