#pragma once
// The device lists of QMediaDevices. Qt's own change signals do not fire on every version,
// so changes come from a libpulse subscription to the server's source and sink events,
// reported once the events settle (Qt's lists are updated by then).
#include "platform/audio/DeviceCatalog.h"

namespace platform::audio {

class SystemDeviceCatalog : public DeviceCatalog {
public:
    std::vector<AudioDeviceInfo> inputDevices() override;
    std::optional<AudioDeviceInfo> defaultInputDevice() override;
    std::unique_ptr<Watch> watchDevices(std::function<void()> onChange) override;
};

}  // namespace platform::audio
