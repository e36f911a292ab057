#pragma once
// One load for many callers: the first caller runs the operation, every caller that arrives
// while it runs waits for the same outcome, and a caller after it ended starts a new one.
#include "OstrelCore/ModelDownloader.h"

#include <functional>
#include <future>
#include <mutex>
#include <optional>

namespace ostrelcore {

class LoadModelsCoordinator {
public:
    using Operation = std::function<ModelResult<void>()>;
    // Runs the operation on the calling thread, or waits for the one in flight.
    ModelResult<void> run(const Operation& operation);

private:
    std::mutex mutex_;
    std::optional<std::shared_future<ModelResult<void>>> inflightLoad_;
};

}  // namespace ostrelcore
