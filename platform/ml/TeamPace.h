#pragma once
// The thread count for a run of like predictions (a window's decoder steps), chosen from how
// fast recent ones ran at each count. On a machine whose cores are taken by other programs a
// team of four can take longer than one thread: its parts wait for the member the system has
// paused. The pace keeps a running mean of the time at each count it has tried (1, 2, 4, ...
// up to what it is offered), takes the fastest, and now and then tries the others again,
// the slower they were the less often, so that it follows the machine as the load changes.
#include <mutex>

namespace platform::ml {

class TeamPace {
public:
    // The count for the next prediction, 1 to `most`.
    int choose(int most);
    // What a prediction at `threads` took.
    void record(int threads, double seconds);

    static constexpr int largestCount = 64;

private:
    struct Count {
        double mean = 0.0;  // seconds; 0 while untried
        long lastUsed = -1;
        bool retrying = false;  // chosen to be tried again: its next time replaces the mean
    };
    // 1, 2, 4, ... below `most`, and `most` itself.
    static int candidates(int most, int* out);

    std::mutex mutex_;
    Count counts_[largestCount + 1];
    long turn_ = 0;
    double bestMean_ = 0.0;  // of the count in use when the last try was chosen
    int confirming_ = 0;     // a count whose try beat it, to be tried once more
};

}  // namespace platform::ml
