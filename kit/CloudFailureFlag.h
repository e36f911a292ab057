#pragma once
// Raised by the cloud side of a race when its attempt fails; read by the local side during
// its head start. Goes from lowered to raised at most once.
#include <mutex>

namespace kit {

class CloudFailureFlag {
public:
    void raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    bool isRaised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }

private:
    mutable std::mutex mutex_;
    bool raised_ = false;
};

}  // namespace kit
