/*
 * Keeps progress counters behind one mutex per node. fractionCompleted recurses through the child
 * tree: it copies each node's children under that node's lock, then queries them after the lock is
 * released.
 */
#include "Murova/Progress.h"

#include <algorithm>

namespace murova {

std::int64_t Progress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return totalUnitCount_;
}

void Progress::setTotalUnitCount(std::int64_t count) {
    std::lock_guard lock(mutex_);
    totalUnitCount_ = count;
}

std::int64_t Progress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return completedUnitCount_;
}

void Progress::setCompletedUnitCount(std::int64_t count) {
    std::lock_guard lock(mutex_);
    completedUnitCount_ = count;
}

void Progress::addChild(std::shared_ptr<Progress> child, std::int64_t pendingUnitCount) {
    // A null child, or the node itself, is ignored.
    if (!child || child.get() == this) return;
    std::lock_guard lock(mutex_);
    // Negative shares are stored as zero.
    children_.push_back({std::move(child), std::max<std::int64_t>(0, pendingUnitCount)});
}

double Progress::fractionCompleted() const {
    std::vector<Child> children;
    double completed;
    double total;
    {
        std::lock_guard lock(mutex_);
        children = children_;
        completed = static_cast<double>(completedUnitCount_);
        total = static_cast<double>(totalUnitCount_);
    }
    if (total <= 0) return 0.0;
    // Example: total 10, completed 4, and one child at 0.5 worth 4 units gives (4 + 2) / 10 = 0.6.
    for (const auto& child : children) completed += child.progress->fractionCompleted() * static_cast<double>(child.pendingUnitCount);
    return std::clamp(completed / total, 0.0, 1.0);
}

bool Progress::isFinished() const {
    if (totalUnitCount() <= 0) return false;
    return fractionCompleted() >= 1.0;
}

}  // namespace murova
