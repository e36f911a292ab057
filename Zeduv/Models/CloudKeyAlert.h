#pragma once
// The modal card shown when the cloud service rejected the user's key or the provider's rate
// limit was reached. presentPanel returns once the user has dismissed it (a button, Return,
// keypad Enter or Escape); it changes no setting, key or engine choice.
#include "kit/CloudKeyAlertReason.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zeduv {

class CloudKeyPanel;

namespace CloudKeyAlert {

using Reason = kit::CloudKeyAlertReason;

struct Texts {
    QString title;
    QString body;
    std::optional<QString> secondary;  // "open the key page" for a rejected key
    QString primary;
};
Texts texts(Reason reason);

// Builds the card for the reason and runs it modally.
void presentPanel(Reason reason);

}  // namespace CloudKeyAlert

// Runs a card modally in a CloudKeyPanel centred on the screen under the pointer: `build`
// gets the dismiss action and returns the card. Returns after the dismiss action ran; the
// panel then holds no callbacks and no content.
void runModalCard(const std::function<QWidget*(std::function<void()> dismiss)>& build);

// Tests: called with the panel once it is shown, before the modal loop waits.
void setModalCardShownHook(std::function<void(CloudKeyPanel&)> hook);

}  // namespace zeduv
