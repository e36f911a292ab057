#pragma once
// Keeps every core this process may run on busy with spinning threads while it lives: the
// load under which recordings must still match the key.
#include "platform/core/Processors.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace testsupport {

class BusyCores {
public:
    BusyCores() {
        const int n = platform::core::Processors::usableCount();
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!done_) x = x + 1;
            });
    }
    ~BusyCores() {
        done_ = true;
        for (auto& t : threads_) t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

}  // namespace testsupport
