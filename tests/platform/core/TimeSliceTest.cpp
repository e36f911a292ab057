// The time slice a thread asks the scheduler for.
#include "platform/core/TimeSlice.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

using namespace platform::core;
using namespace std::chrono_literals;

TEST(TimeSlice, AThreadGetsTheSliceItAsksForAndKeepsItsNiceValue) {
    std::optional<std::chrono::microseconds> kernels;
    bool refused = false;
    std::thread([&] {  // on a thread of its own: what it asks for stays with it
        kernels = TimeSlice::current();
        if (!kernels) return;
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5), 0);
        if (!TimeSlice::request(300us)) {
            refused = true;  // a sandbox's system call filter
            return;
        }
        EXPECT_EQ(TimeSlice::current(), 300us);
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 5) << "the nice value changed";
        ASSERT_TRUE(TimeSlice::request(0us));
        EXPECT_EQ(TimeSlice::current(), kernels) << "0 gives the kernel's own slice back";
        ASSERT_TRUE(TimeSlice::request(300us));
    }).join();
    if (!kernels) GTEST_SKIP() << "this kernel (before 6.12) does not say its slice";
    if (refused) GTEST_SKIP() << "this system refuses sched_setattr";
    std::thread([&] { EXPECT_EQ(TimeSlice::current(), kernels) << "another thread's slice leaked"; }).join();
}
