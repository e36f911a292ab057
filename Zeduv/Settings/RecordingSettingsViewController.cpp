// The coordinator's headers reach kit's retention period, whose case `forever` Qt defines as
// a macro: they come before any Qt header.
#include "Zeduv/Dictation/RecordingCoordinator.h"

#include "Zeduv/Settings/RecordingSettingsViewController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLStepperPill.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Settings/ChromaPillView.h"
#include "Zeduv/Settings/CommitTextField.h"
#include "platform/core/Defaults.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>
#include <limits>

namespace zeduv {

using platform::core::Defaults;

namespace {

// A speaker symbol at 11 points in the tertiary text colour; empty when it does not exist.
class SpeakerGlyph : public QWidget {
public:
    // The symbol mask is loaded once. A missing or null image makes the widget zero-sized, so the
    // layout gives it no room.
    explicit SpeakerGlyph(const char* symbol) : mask_(SymbolImage::image(symbol, 11, SymbolImage::Weight::regular)) {
        setFixedSize(mask_ && !mask_->isNull() ? QSize(11, 11) : QSize(0, 0));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!mask_ || mask_->isNull()) return;
        QPainter p(this);
        // The tertiary text colour is resolved against this widget on every paint.
        GlyphMask::paint(p, rect(), *mask_, VLColor::textTertiary().resolve(this));
    }

private:
    std::shared_ptr<const QImage> mask_;
};

}  // namespace

RecordingSettingsViewController::RecordingSettingsViewController() = default;

QString RecordingSettingsViewController::paneTitle() const { return Lq("settings.recording"); }
QString RecordingSettingsViewController::paneSubtitle() const { return Lq("recording.subtitle"); }

std::uint16_t RecordingSettingsViewController::fallbackKeyCode() { return ModifierKey::defaultKeyCode; }

QString RecordingSettingsViewController::percentText(double v) {
    // llround rounds halves away from zero. For example, 0.125 gives "13%" and 0.5 gives "50%".
    return QString::number(static_cast<long long>(std::llround(v * 100))) + "%";
}

std::optional<double> RecordingSettingsViewController::parsePercent(const QString& text) {
    long long n = 0;
    bool any = false;
    for (QChar c : text) {
        // Non-digits are skipped rather than rejected, so "4 5%" reads as 45 and "-20" reads as
        // 20.
        if (!c.isDigit()) continue;
        const int digit = c.digitValue();
        if (digit < 0) continue;
        // This checks for overflow before multiplying: n*10+digit must stay at or below the
        // maximum. Text that is too long is rejected rather than clamped.
        if (n > (std::numeric_limits<long long>::max() - digit) / 10) return std::nullopt;  // too long for an integer
        n = n * 10 + digit;
        any = true;
    }
    if (!any) return std::nullopt;
    // The value is clamped to 0...100 and then scaled. For example, "250" gives 1.0 and "7" gives
    // 0.07.
    return static_cast<double>(std::min<long long>(std::max<long long>(n, 0), 100)) / 100.0;
}

std::uint16_t RecordingSettingsViewController::currentKeyCode() const {
    // The live manager's selection is read each time, so the hint and the select follow that
    // manager. Without a manager, the default modifier key is used.
    return hotkeyManager ? hotkeyManager->selectedModifierKeyCode : fallbackKeyCode();
}

QString RecordingSettingsViewController::doubleTapHint() const {
    const auto key = ModifierKey::find(currentKeyCode());
    // A key code that is not in ModifierKey's list takes the name stored under hotkey.fnGlobe.
    const std::string name = key ? key->name : L("hotkey.fnGlobe");
    return Lq("hotkey.doubleTapHint", {name});
}

void RecordingSettingsViewController::buildContent() {
    // Each card is added as a row, and letTheWindowDecideTheWidth is then applied to it.
    const auto fullWidth = [this](QWidget* view) {
        addRow(view);
        letTheWindowDecideTheWidth(view);
    };
    Defaults& defaults = Defaults::standard();

    addGroup(Lq("recording.section.input"));
    // The select is created empty, and rebuildPopup at the end of buildContent fills it.
    auto* devices = new VLSelect({}, VLSelect::Size::inlined);
    popup_ = devices;
    // The QPointer keeps the callback from calling deviceSelected once the select has been
    // destroyed.
    devices->onChange = [this, alive = QPointer<VLSelect>(devices)](int index) {
        if (alive) deviceSelected(index);
    };
    fullWidth(card({labeledRow(Lq("microphone.inputDevice"), devices)}, 14));

    addGroup(Lq("recording.section.hotkey"));
    QStringList keyNames;
    const std::vector<ModifierKey> keys = ModifierKey::all();
    for (const ModifierKey& key : keys) keyNames << qs(key.name);
    auto* keySelect = new VLSelect(keyNames, VLSelect::Size::inlined);
    // Unavailable keys stay in the list but are disabled. This keeps the select's indices equal to
    // those of ModifierKey::all(), which hotkeySelected relies on.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].isAvailable()) keySelect->setItemDisabled(static_cast<int>(i), Lq("hotkey.fnGlobe.unavailable"));
    const std::uint16_t code = currentKeyCode();
    // This selects the entry whose code matches the current one. If no key matches, the select
    // keeps its initial selection.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].keyCode == code) keySelect->setSelectedIndex(static_cast<int>(i));
    keySelect->onChange = [this, alive = QPointer<VLSelect>(keySelect)](int index) {
        if (alive) hotkeySelected(index);
    };
    hotkeyPopup_ = keySelect;

    // Without a manager the toggle shows on, and changing it stores nothing.
    auto* doubleTap = new VLToggle(hotkeyManager ? hotkeyManager->doubleTapEnabled : true);
    doubleTapToggle_ = doubleTap;
    doubleTap->onChange = [this](bool on) {
        if (!hotkeyManager) return;
        hotkeyManager->doubleTapEnabled = on;
        Defaults::standard().setBool(HotkeyManager::doubleTapHandsFreeEnabledKey, on);
    };
    const QString hint = doubleTapHint();
    QWidget* doubleTapRow = labeledRow(Lq("hotkey.doubleTap"), doubleTap, hint);
    // The hint label is found by its text among the row's children, so that hotkeySelected can
    // reword it later. If no KitLabel matches, doubleTapSubtitle_ stays null and the hint is never
    // updated.
    for (QWidget* w : doubleTapRow->findChildren<QWidget*>())
        if (auto* label = dynamic_cast<KitLabel*>(w); label && label->text() == hint) doubleTapSubtitle_ = label;
    fullWidth(card({labeledRow(Lq("hotkey.recordingKey"), keySelect), doubleTapRow}, 14));

    // The stepper runs from 0 to 2 seconds in steps of 0.1. Without a manager it starts at 0 and
    // stores nothing.
    auto* delay = new VLStepperPill(hotkeyManager ? hotkeyManager->longPressDelay : 0, Lq("delay.sec"));
    delay->minValue = 0;
    delay->maxValue = 2;
    delay->increment = 0.1;
    delayStepper_ = delay;
    delay->onChange = [this](double seconds) {
        if (!hotkeyManager) return;
        hotkeyManager->longPressDelay = seconds;
        Defaults::standard().setDouble(HotkeyManager::longPressDelayKey, seconds);
    };
    fullWidth(card({labeledRow(Lq("settings.activationDelay"), delay, Lq("delay.subtitle"))}, 14));

    addGroup(Lq("recording.section.sound"));
    // Ducking shows as off when no ducker is set, and changes to it are then not stored.
    auto* ducking = new VLToggle(audioDucker ? defaults.boolValue(AudioDucker::enabledKey) : false);
    duckingToggle_ = ducking;
    ducking->onChange = [this](bool on) {
        if (audioDucker) Defaults::standard().setBool(AudioDucker::enabledKey, on);
    };
    // The slider starts at the ducker's level, or at AudioDucker::defaultLevel when there is no
    // ducker. Values are stored as float.
    const SliderRow duckRow = makeSliderRow(audioDucker ? audioDucker->duckLevel() : AudioDucker::defaultLevel, [this](double v) {
        if (audioDucker) Defaults::standard().setDouble(AudioDucker::levelKey, static_cast<float>(v));
    });
    duckingSlider_ = duckRow.slider;
    duckingBadge_ = duckRow.badge;
    fullWidth(card({labeledRow(Lq("settings.audioDucking"), ducking, Lq("ducking.subtitle")),
                    sliderRowView(duckRow.slider, duckRow.badge)},
                   14));

    // The cue-sound settings go straight to defaults through RecordingCoordinator's keys, so they
    // do not depend on any injected service.
    auto* sounds = new VLToggle(RecordingCoordinator::soundsEnabled());
    soundsToggle_ = sounds;
    sounds->onChange = [](bool on) { Defaults::standard().setBool(RecordingCoordinator::soundsEnabledKey, on); };
    const SliderRow soundRow = makeSliderRow(RecordingCoordinator::soundsVolume(), [](double v) {
        Defaults::standard().setDouble(RecordingCoordinator::soundsVolumeKey, static_cast<float>(v));
    });
    soundsSlider_ = soundRow.slider;
    soundsBadge_ = soundRow.badge;
    fullWidth(card({labeledRow(Lq("sounds.header"), sounds), sliderRowView(soundRow.slider, soundRow.badge)}, 14));

    addBottomSpacer(16);
    // This fills the microphone list now that the select exists. It does nothing while
    // audioDeviceManager is unset.
    rebuildPopup();
}

void RecordingSettingsViewController::rebuildPopup() {
    // When the recording binding's inject calls this before the view is built, popup_ is still
    // null and the call returns at once.
    if (!popup_ || !audioDeviceManager) return;
    const std::string defaultName = audioDeviceManager->defaultInputDeviceName().value_or("—");
    QStringList items;
    // Entry 0 is the system default, so the device at index i appears at entry i + 1.
    items << Lq("microphone.systemDefault") + " (" + qs(defaultName) + ")";
    const std::vector<InputDevice>& devices = audioDeviceManager->inputDevices();
    for (const InputDevice& device : devices) items << qs(device.name);
    int selected = 0;
    // A stored UID that matches no current device leaves entry 0 selected. The stored UID is not
    // cleared.
    if (auto uid = Defaults::standard().string(AudioDeviceManager::selectedInputDeviceUIDKey))
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].uid == *uid) {
                selected = static_cast<int>(i) + 1;
                break;
            }
    // The list changes under the callback: it is set again afterwards.
    auto callback = std::move(popup_->onChange);
    // The callback is detached so that setItems and setSelectedIndex cannot reach deviceSelected.
    // Otherwise they could overwrite or remove the stored device while the list is being rebuilt.
    popup_->onChange = nullptr;
    popup_->setItems(items);
    popup_->setSelectedIndex(selected);
    popup_->onChange = std::move(callback);
}

void RecordingSettingsViewController::deviceSelected(int index) {
    if (!audioDeviceManager) return;
    Defaults& defaults = Defaults::standard();
    // Entry 0 means the system default, so the stored UID is removed rather than set.
    if (index == 0) {
        defaults.remove(AudioDeviceManager::selectedInputDeviceUIDKey);
        return;
    }
    const std::vector<InputDevice>& devices = audioDeviceManager->inputDevices();
    const auto k = static_cast<std::size_t>(index - 1);
    // Indices outside the current device list, including negative ones, are ignored.
    if (index < 1 || k >= devices.size()) return;
    defaults.setString(AudioDeviceManager::selectedInputDeviceUIDKey, devices[k].uid);
}

void RecordingSettingsViewController::hotkeySelected(int index) {
    const std::vector<ModifierKey> keys = ModifierKey::all();
    // The index refers to ModifierKey::all(), the order in which the select was filled. The call
    // is ignored without a manager.
    if (index < 0 || static_cast<std::size_t>(index) >= keys.size() || !hotkeyManager) return;
    const ModifierKey& key = keys[static_cast<std::size_t>(index)];
    // The live manager switches keys at once, and the code is also stored in defaults.
    hotkeyManager->selectedModifierKeyCode = key.keyCode;
    Defaults::standard().setInteger(HotkeyManager::recordingHotkeyKeyCodeKey, key.keyCode);
    // The double-tap line names the key now in use.
    if (doubleTapSubtitle_) doubleTapSubtitle_->setText(doubleTapHint());
}

CommitTextField* RecordingSettingsViewController::percentField(double value) {
    auto* field = new CommitTextField(percentText(value));
    field->setFont(VLFont::tabular(VLFont::system(11.5, QFont::DemiBold)));
    field->setAlignment(Qt::AlignCenter);
    field->setFrame(false);
    // This turns off the macOS focus ring so the field reads as plain text inside the pill.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet("QLineEdit { background: transparent; border: none; }");
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return field;
}

RecordingSettingsViewController::SliderRow RecordingSettingsViewController::makeSliderRow(double value,
                                                                                        std::function<void(double)> onChange) {
    // The slider covers 0...1, the fraction that percentText shows as 0...100%.
    auto* slider = new VLSlider(value, 0, 1);
    CommitTextField* badge = percentField(value);
    QPointer<CommitTextField> badgeRef(badge);
    QPointer<VLSlider> sliderRef(slider);
    // Moving the slider rewrites the badge first and then reports the value. The QPointer keeps a
    // destroyed badge from being touched.
    slider->onChange = [badgeRef, onChange](double v) {
        if (badgeRef) badgeRef->setText(percentText(v));
        if (onChange) onChange(v);
    };
    // Committed text goes through parsePercent. Text without digits, or with too many, puts back
    // the slider's current value and stores nothing.
    badge->onCommit = [badgeRef, sliderRef, onChange](const QString& text) {
        if (!sliderRef || !badgeRef) return;
        const std::optional<double> typed = parsePercent(text);
        if (!typed) {
            badgeRef->setText(percentText(sliderRef->value()));
            return;
        }
        // The badge is rewritten from the slider's value after setValue, so it shows what the
        // slider accepted. For example, typing "250" shows "100%".
        sliderRef->setValue(*typed);
        sliderRef->update();
        badgeRef->setText(percentText(sliderRef->value()));
        // onChange gets the same final slider value that the badge now shows.
        if (onChange) onChange(sliderRef->value());
    };
    return {slider, badge};
}

QWidget* RecordingSettingsViewController::sliderRowView(VLSlider* slider, CommitTextField* badge) {
    auto* row = new QWidget();
    row->setFixedHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(0);
    // A speaker symbol that does not exist collapses to zero size, which leaves only the 12-point
    // spacing beside the slider.
    layout->addWidget(new SpeakerGlyph("speaker.fill"), 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addWidget(slider, 1, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addWidget(new SpeakerGlyph("speaker.wave.2.fill"), 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    // The pill is fixed at 52 by 24, with 9 on each side, which leaves 34 in width for the
    // percentage field.
    auto* pill = new ChromaPillView();
    pill->setFixedSize(52, 24);
    auto* pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(9, 0, 9, 0);
    pillLayout->addWidget(badge, 0, Qt::AlignVCenter);
    layout->addWidget(pill, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace zeduv
