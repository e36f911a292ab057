#pragma once
// How long the scheduler lets a thread run before it may hand the core to another. Linux
// (6.12 and later, its EEVDF scheduler) takes a shorter slice from a thread that asks for
// one: the thread gets no more of the processor than before, but in shorter turns, and it
// takes the core sooner when it wakes beside a program that has run its own turn for a while.
// The model runtime's threads ask for one: a team of them waits on its slowest member, and
// beside busy programs a member the system paused for a whole default turn (some
// milliseconds) holds up the others for as long.
#include <chrono>
#include <optional>

namespace platform::core::TimeSlice {

// What the runtime's threads ask for. The kernel takes 0.1 to 100 ms.
inline constexpr std::chrono::microseconds computeSlice{200};

// Asks for `slice` for the calling thread (0: the kernel's own again), leaving its policy and
// nice value as they are. False when the kernel refused it or the thread is not under the
// fair scheduler (a real-time one is left alone). Kernels before 6.12 take the call and keep
// their own slice.
bool request(std::chrono::microseconds slice);

// The calling thread's slice as the scheduler holds it (the kernel's own, some milliseconds,
// until the thread asks for another); none where the kernel does not say (before 6.12).
std::optional<std::chrono::microseconds> current();

// request(computeSlice) once per thread: later calls on the same thread do nothing.
void requestComputeSliceOnce();

}  // namespace platform::core::TimeSlice
