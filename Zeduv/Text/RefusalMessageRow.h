#pragma once
// The line under an entry field that says why an entry is refused: a coloured dot, the
// message (at most two lines) and, for the rules section, an "edit it" link.
#include "Zeduv/Text/RefusalLook.h"

#include <QWidget>

namespace zeduv {

class BorderlessButton;
class KitLabel;

class RefusalMessageRow : public QWidget {
public:
    // With `editItTitle` the row holds the link (hidden until a look asks for it).
    explicit RefusalMessageRow(const QString& editItTitle = {}, QWidget* parent = nullptr);

    KitLabel* const messageDot;
    KitLabel* const messageLabel;
    BorderlessButton* editItButton() const { return editIt_; }

    // Shows the look's message (or hides the row when it has none).
    void apply(const RefusalLook& look);

private:
    BorderlessButton* editIt_ = nullptr;
};

}  // namespace zeduv
