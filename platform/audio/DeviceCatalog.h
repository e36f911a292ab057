#pragma once
// The sound server's capture devices, named by string ids that stay the same across
// restarts (the server's source names), and a watch on the set of devices.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

struct AudioDeviceInfo {
    std::string id;    // empty when the server gave none
    std::string name;  // the display name; empty when the server gave none
};

class DeviceCatalog {
public:
    // Ends the watch when destroyed.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~DeviceCatalog() = default;
    // The devices that can capture sound, in the server's order. Monitors of outputs are not
    // capture devices and are left out.
    virtual std::vector<AudioDeviceInfo> inputDevices() = 0;
    // The server's current default input, if it has one.
    virtual std::optional<AudioDeviceInfo> defaultInputDevice() = 0;
    // Calls onChange on the main queue after a device was added to or removed from the
    // server (inputs or outputs); a change of the default device alone is not reported.
    // Returns nullptr when no watch can be set up (no sound server).
    virtual std::unique_ptr<Watch> watchDevices(std::function<void()> onChange) = 0;
};

// Qt Multimedia's device lists, with a libpulse subscription for the changes.
std::unique_ptr<DeviceCatalog> makeSystemDeviceCatalog();

}  // namespace platform::audio
