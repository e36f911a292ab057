#pragma once
// The Recording section: the microphone, the push-to-talk key with double tap and its
// activation delay, lowering other audio while recording, and the cue sounds. Every change
// is stored at once and, for the key settings, put into the live hot-key manager.
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLStepperPill.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Settings/CommitTextField.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zeduv {

class AudioDeviceManager;
class AudioDucker;
class CommitTextField;
class HotkeyManager;
class KitLabel;
class VLSelect;
class VLSlider;
class VLStepperPill;
class VLToggle;

class RecordingSettingsViewController : public ChromaPaneViewController {
public:
    RecordingSettingsViewController();

    std::shared_ptr<AudioDeviceManager> audioDeviceManager;
    std::shared_ptr<AudioDucker> audioDucker;
    std::shared_ptr<HotkeyManager> hotkeyManager;

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;
    // Fills the microphone list again: the system default (with its name), then every input
    // device; the stored device is selected, else the first entry. Nothing without the list
    // or the device manager.
    void rebuildPopup();

    // v x 100 rounded (halves away from zero) and "%".
    static QString percentText(double v);
    // What a typed percentage means: its digits read as one integer, held to 0...100, / 100;
    // none without digits or when they are too many for an integer.
    static std::optional<double> parsePercent(const QString& text);
    // The key the pane shows when no manager says otherwise.
    static std::uint16_t fallbackKeyCode();

    VLSelect* popup() const { return popup_; }
    VLSelect* hotkeyPopup() const { return hotkeyPopup_; }
    VLToggle* doubleTapToggle() const { return doubleTapToggle_; }
    KitLabel* doubleTapSubtitle() const { return doubleTapSubtitle_; }
    VLStepperPill* delayStepper() const { return delayStepper_; }
    VLToggle* duckingToggle() const { return duckingToggle_; }
    VLSlider* duckingSlider() const { return duckingSlider_; }
    CommitTextField* duckingBadge() const { return duckingBadge_; }
    VLToggle* soundsToggle() const { return soundsToggle_; }
    VLSlider* soundsSlider() const { return soundsSlider_; }
    CommitTextField* soundsBadge() const { return soundsBadge_; }

    void deviceSelected(int index);
    void hotkeySelected(int index);

private:
    QString doubleTapHint() const;
    std::uint16_t currentKeyCode() const;
    // A slider from 0 to 1 and its percentage field; moving one updates the other.
    struct SliderRow {
        VLSlider* slider;
        CommitTextField* badge;
    };
    SliderRow makeSliderRow(double value, std::function<void(double)> onChange);
    QWidget* sliderRowView(VLSlider* slider, CommitTextField* badge);
    CommitTextField* percentField(double value);

    QPointer<VLSelect> popup_;
    QPointer<VLSelect> hotkeyPopup_;
    QPointer<VLToggle> doubleTapToggle_;
    QPointer<KitLabel> doubleTapSubtitle_;
    QPointer<VLStepperPill> delayStepper_;
    QPointer<VLToggle> duckingToggle_;
    QPointer<VLSlider> duckingSlider_;
    QPointer<CommitTextField> duckingBadge_;
    QPointer<VLToggle> soundsToggle_;
    QPointer<VLSlider> soundsSlider_;
    QPointer<CommitTextField> soundsBadge_;
};

}  // namespace zeduv
