#pragma once
// The one voice-activity detector of the process. Construction starts loading it on a
// thread of its own and returns at once; nothing waits for it except value(). While it
// loads, and for good when the load failed, loaded() gives nothing and the speech gate
// stays open. A failed load is never retried.
#include "Zeduv/Engines/SileroVADService.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zeduv {

class VADBox {
public:
    using Loader = std::function<platform::core::Expected<std::shared_ptr<SileroVADService>, platform::core::Error>()>;

    // Loads the bundled model.
    VADBox();
    // Loads with the given loader (tests).
    explicit VADBox(Loader loader);
    VADBox(const VADBox&) = delete;
    VADBox& operator=(const VADBox&) = delete;
    // Returns at once; a load still running ends quietly on its own.
    ~VADBox() = default;

    // Waits for the load to finish; the service, or nullptr when it failed. Blocks: call it
    // from a background thread.
    std::shared_ptr<SileroVADService> value() const;
    // The service if it has finished loading, without waiting.
    std::shared_ptr<SileroVADService> loaded() const;
    bool isLoading() const;

    static Loader bundledModelLoader();

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::shared_ptr<SileroVADService> service;
    };
    std::shared_ptr<State> state_;
};

}  // namespace zeduv
