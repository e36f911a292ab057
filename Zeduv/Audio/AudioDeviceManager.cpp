/*
 * Keeps a cached list of input devices read from a device catalog and checks the remembered
 * choice, stored in defaults, against it. `refreshDevices` rebuilds the list and forgets a stored
 * identifier that is no longer present. The watch from `installDeviceListener` runs a refresh on
 * every catalog change before calling `onDevicesChanged`. `selectedDeviceID` reads only the cached
 * list, so it reflects the last refresh.
 */
#include "Zeduv/Audio/AudioDeviceManager.h"

#include "Zeduv/Foundation/L.h"
#include "platform/core/Defaults.h"

#include <algorithm>

namespace zeduv {

namespace core = platform::core;

// A null catalog selects the system catalog; null defaults select the standard store.
AudioDeviceManager::AudioDeviceManager(std::shared_ptr<platform::audio::DeviceCatalog> catalog, core::Defaults* defaults)
    : catalog_(catalog ? std::move(catalog) : std::shared_ptr<platform::audio::DeviceCatalog>(
                                                  platform::audio::makeSystemDeviceCatalog())),
      defaults_(defaults ? *defaults : core::Defaults::standard()) {}

AudioDeviceManager::~AudioDeviceManager() = default;

std::vector<InputDevice> AudioDeviceManager::enumerateInputDevices() const {
    std::vector<InputDevice> devices;
    for (const auto& d : catalog_->inputDevices()) {
        if (d.id.empty()) continue;  // no identifier: cannot be chosen or remembered
        // Both identifier fields take the catalog's id; an unnamed device gets a localized label.
        devices.push_back(InputDevice{d.id, d.id, d.name.empty() ? L("microphone.unknownDevice") : d.name});
    }
    return devices;
}

void AudioDeviceManager::refreshDevices() {
    inputDevices_ = enumerateInputDevices();
    // For example, if "usb-1" is stored but the list holds only "builtin", the key is removed and
    // `selectedDeviceID` then returns nothing.
    std::optional<std::string> stored = defaults_.string(selectedInputDeviceUIDKey);
    if (!stored) return;
    bool present = std::any_of(inputDevices_.begin(), inputDevices_.end(),
                               [&](const InputDevice& d) { return d.uid == *stored; });
    if (!present) defaults_.remove(selectedInputDeviceUIDKey);
}

void AudioDeviceManager::installDeviceListener() {
    // Repeated calls keep the first watch.
    if (watch_) return;
    // The watch is owned here and ends with the manager, so its reports never outlive it.
    watch_ = catalog_->watchDevices([this] {
        refreshDevices();
        if (onDevicesChanged) onDevicesChanged();
    });
}

std::optional<std::string> AudioDeviceManager::selectedDeviceID() const {
    std::optional<std::string> stored = defaults_.string(selectedInputDeviceUIDKey);
    if (!stored) return std::nullopt;
    for (const auto& d : inputDevices_) {
        if (d.uid == *stored) return d.deviceID;
    }
    return std::nullopt;
}

std::optional<std::string> AudioDeviceManager::getDeviceStringProperty(const std::string& deviceID,
                                                                       DeviceProperty selector) const {
    std::vector<platform::audio::AudioDeviceInfo> candidates = catalog_->inputDevices();
    // Appending the default device lets it resolve even when `inputDevices()` omits it. A
    // duplicate entry is harmless because the first match returns.
    if (auto def = catalog_->defaultInputDevice()) candidates.push_back(*def);
    for (const auto& d : candidates) {
        if (d.id != deviceID || d.id.empty()) continue;
        const std::string& value = selector == DeviceProperty::objectName ? d.name : d.id;
        // An empty name or id is reported as no value.
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> AudioDeviceManager::defaultInputDeviceName() const {
    auto def = catalog_->defaultInputDevice();
    if (!def || def->id.empty()) return std::nullopt;
    return getDeviceStringProperty(def->id, DeviceProperty::objectName);
}

}  // namespace zeduv
