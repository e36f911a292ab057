// The decoder's thread count follows how fast steps ran at each count: on a machine whose
// cores are taken, a team that keeps waiting for its paused members loses to one thread.
#include "platform/ml/TeamPace.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using platform::ml::TeamPace;

namespace {

// Runs `steps` steps offered `most` threads, each taking time(threads); counts the choices.
std::map<int, int> run(TeamPace& pace, int most, int steps, const std::function<double(int)>& time) {
    std::map<int, int> chosen;
    for (int i = 0; i < steps; ++i) {
        const int threads = pace.choose(most);
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, most);
        ++chosen[threads];
        pace.record(threads, time(threads));
    }
    return chosen;
}

}  // namespace

TEST(TeamPace, TriesTheLargestCountFirstAndKeepsItOnAnIdleMachine) {
    TeamPace pace;
    EXPECT_EQ(pace.choose(4), 4);
    pace.record(4, 0.0016);
    // Idle: four threads 1.6 ms, two 2.6 ms, one 4.5 ms.
    const auto idle = [](int t) { return t == 4 ? 0.0016 : t == 2 ? 0.0026 : 0.0045; };
    const auto chosen = run(pace, 4, 400, idle);
    EXPECT_GT(chosen.at(4), 360);
    // The others are still looked at now and then, the slowest least.
    EXPECT_GE(chosen.at(1), 1);
    EXPECT_LT(chosen.at(1), chosen.at(2));
}

TEST(TeamPace, FallsBackToOneThreadWhileTheCoresAreBusyAndReturnsWhenTheyAreFree) {
    TeamPace pace;
    const auto idle = [](int t) { return t == 4 ? 0.0016 : t == 2 ? 0.0026 : 0.0045; };
    run(pace, 4, 50, idle);
    // Busy: a team of four waits for members the system paused, twice as slow as one thread.
    const auto busy = [](int t) { return t == 4 ? 0.0105 : t == 2 ? 0.0080 : 0.0052; };
    const auto loaded = run(pace, 4, 400, busy);
    EXPECT_GT(loaded.at(1), 340);
    // The load lifts: back to four within a hundred steps.
    run(pace, 4, 100, idle);
    EXPECT_GT(run(pace, 4, 100, idle).at(4), 85);
}

TEST(TeamPace, OffersOnlyWhatIsOffered) {
    TeamPace pace;
    const auto chosen = run(pace, 1, 20, [](int) { return 0.001; });
    EXPECT_EQ(chosen.at(1), 20);
    // Offered three (the budget gave fewer than asked): 1, 2 and 3 are the counts.
    for (const auto& entry : run(pace, 3, 60, [](int t) { return 0.001 * t; }))
        EXPECT_TRUE(entry.first >= 1 && entry.first <= 3) << entry.first;
}
