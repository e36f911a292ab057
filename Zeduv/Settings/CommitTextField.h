#pragma once
// A one-line text field that reports its text when the user commits it (Return).
#include "Zeduv/Interface/DynamicColor.h"

#include <QLineEdit>

#include <functional>

namespace zeduv {

class CommitTextField : public QLineEdit {
public:
    explicit CommitTextField(const QString& text = {}, QWidget* parent = nullptr);
    std::function<void(const QString&)> onCommit;
    // The text's colour, resolved in the appearance the field is painted in.
    DynamicColor textColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zeduv
