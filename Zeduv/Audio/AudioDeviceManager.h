#pragma once
// The audio devices that can capture sound, the user's chosen one ("selectedInputDeviceUID")
// resolved to the id the recorder takes, and a listener for changes of the device set.
// Main thread only.
#include "platform/audio/DeviceCatalog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

struct InputDevice {
    std::string deviceID;  // the id AudioRecorder::setInputDeviceID takes; valid while the device is present
    std::string uid;       // the persistent identifier stored in "selectedInputDeviceUID"
    std::string name;      // the display name
    bool operator==(const InputDevice&) const = default;
};

// The text properties of a device.
enum class DeviceProperty { deviceUID, objectName };

class AudioDeviceManager {
public:
    static constexpr const char* selectedInputDeviceUIDKey = "selectedInputDeviceUID";

    // The sound server's devices and the standard settings store unless given.
    explicit AudioDeviceManager(std::shared_ptr<platform::audio::DeviceCatalog> catalog = nullptr,
                                platform::core::Defaults* defaults = nullptr);
    ~AudioDeviceManager();
    AudioDeviceManager(const AudioDeviceManager&) = delete;
    AudioDeviceManager& operator=(const AudioDeviceManager&) = delete;

    const std::vector<InputDevice>& inputDevices() const { return inputDevices_; }
    // Lists the devices again and forgets a stored choice whose device is gone.
    void refreshDevices();
    // Listens for devices added or removed: each change refreshes the list, then calls
    // onDevicesChanged (on the main thread). Without a sound server nothing is reported.
    void installDeviceListener();
    bool hasDeviceListener() const { return watch_ != nullptr; }

    // The device id of the stored choice; absent when nothing is stored or no listed device
    // has that identifier (capture then uses the default input).
    std::optional<std::string> selectedDeviceID() const;
    // A text property of a device; nothing when the device is unknown or gives no text.
    std::optional<std::string> getDeviceStringProperty(const std::string& deviceID, DeviceProperty selector) const;
    // The display name of the current default input; nothing when there is none.
    std::optional<std::string> defaultInputDeviceName() const;

    // Called after each refresh caused by the listener.
    std::function<void()> onDevicesChanged;

private:
    std::vector<InputDevice> enumerateInputDevices() const;

    std::shared_ptr<platform::audio::DeviceCatalog> catalog_;
    platform::core::Defaults& defaults_;
    std::vector<InputDevice> inputDevices_;
    std::unique_ptr<platform::audio::DeviceCatalog::Watch> watch_;
};

}  // namespace zeduv
