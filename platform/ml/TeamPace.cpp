#include "platform/ml/TeamPace.h"

#include <algorithm>

namespace platform::ml {

namespace {

// Weight of the newest time in a count's running mean.
constexpr double newest = 0.3;
// A count as fast as the best is tried again after this many predictions; one k times slower
// after k² times as many, so a count that loses badly costs little to keep watching; but
// none waits longer than the last, for what it lost by may be long gone.
constexpr double retryAfter = 8.0;
constexpr double retryAtLatest = 64.0;

}  // namespace

int TeamPace::candidates(int most, int* out) {
    most = std::clamp(most, 1, largestCount);
    int n = 0;
    for (int c = 1; c < most; c *= 2) out[n++] = c;
    out[n++] = most;
    return n;
}

int TeamPace::choose(int most) {
    int options[8];
    const int n = candidates(most, options);
    std::lock_guard lock(mutex_);
    const long turn = turn_++;
    // A try that beat the count in use is made once more before it counts: one lucky time on
    // a noisy machine does not move the team.
    if (confirming_ >= 1 && confirming_ <= most) return confirming_;
    confirming_ = 0;
    // Untried counts first, the largest (what an idle machine does best with) before the rest.
    for (int i = n - 1; i >= 0; --i)
        if (counts_[options[i]].mean == 0.0) return options[i];
    int best = options[0];
    for (int i = 1; i < n; ++i)
        if (counts_[options[i]].mean < counts_[best].mean) best = options[i];
    // The count most overdue for another try, if any is.
    int retry = 0;
    double overdue = 1.0;
    for (int i = 0; i < n; ++i) {
        const int c = options[i];
        if (c == best) continue;
        const double ratio = counts_[c].mean / counts_[best].mean;
        const double due = static_cast<double>(turn - counts_[c].lastUsed) / std::min(retryAtLatest, retryAfter * ratio * ratio);
        if (due >= overdue) {
            overdue = due;
            retry = c;
        }
    }
    bestMean_ = counts_[best].mean;
    if (!retry) return best;
    counts_[retry].retrying = true;
    return retry;
}

void TeamPace::record(int threads, double seconds) {
    if (threads < 1 || threads > largestCount || !(seconds > 0.0)) return;
    std::lock_guard lock(mutex_);
    Count& c = counts_[threads];
    c.lastUsed = turn_;
    if (threads == confirming_) {  // the second try: the two together
        c.mean = (c.mean + seconds) / 2.0;
        confirming_ = 0;
        return;
    }
    if (c.retrying) {  // a fresh look: what it lost by before may be gone
        c.retrying = false;
        c.mean = seconds;
        if (seconds < bestMean_) confirming_ = threads;
        return;
    }
    c.mean = c.mean == 0.0 ? seconds : (1.0 - newest) * c.mean + newest * seconds;
}

}  // namespace platform::ml
