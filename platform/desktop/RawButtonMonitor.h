#pragma once
// Watches every pointer button press on the whole desktop through XInput2 raw events on
// the root window, whichever window is under the pointer, without grabbing the pointer.
// Each press reaches the handler on the main queue with the pointer's root position
// (physical pixels), read when the press arrived.
#include "platform/core/Expected.h"

#include <functional>
#include <memory>

namespace platform::desktop {

struct RawButtonEvent {
    int button = 0;  // 1 left, 2 middle, 3 right, 4-7 wheel steps
    int rootX = 0;
    int rootY = 0;
};

class RawButtonMonitor {
public:
    using Handler = std::function<void(const RawButtonEvent&)>;
    // Fails when there is no X server or it lacks XInput 2.
    static core::Expected<std::unique_ptr<RawButtonMonitor>, core::Error> start(Handler handler);
    // Stops watching; no handler call runs after this returns on the main thread.
    ~RawButtonMonitor();
    RawButtonMonitor(const RawButtonMonitor&) = delete;
    RawButtonMonitor& operator=(const RawButtonMonitor&) = delete;

    struct State;

private:
    RawButtonMonitor() = default;
    std::shared_ptr<State> state_;
};

}  // namespace platform::desktop
