#pragma once
// A tree of progress counters: a total and a completed unit count, and children that each
// stand for a pending number of the parent's units. Safe to update and read from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace murova {

class Progress {
public:
    explicit Progress(std::int64_t totalUnitCount = 0) : totalUnitCount_(totalUnitCount) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::int64_t totalUnitCount() const;
    void setTotalUnitCount(std::int64_t count);
    std::int64_t completedUnitCount() const;
    void setCompletedUnitCount(std::int64_t count);

    // Adds a child worth `pendingUnitCount` of this progress's units; a finished child counts
    // its whole pending share as completed.
    void addChild(std::shared_ptr<Progress> child, std::int64_t pendingUnitCount);

    // Own completed units plus the children's shares, over the total; 0 while the total is
    // not positive, and never above 1.
    double fractionCompleted() const;
    // A positive total reached by the completed units (children included).
    bool isFinished() const;

private:
    struct Child {
        std::shared_ptr<Progress> progress;
        std::int64_t pendingUnitCount;
    };
    mutable std::mutex mutex_;
    std::int64_t totalUnitCount_ = 0;
    std::int64_t completedUnitCount_ = 0;
    std::vector<Child> children_;
};

}  // namespace murova
