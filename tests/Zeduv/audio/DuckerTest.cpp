// Output ducking: the fades against a recorded fake volume, the faults that could leave the
// volume lowered, and the real default sink of a private sound server.
#include "Zeduv/Audio/AudioDucker.h"
#include "platform/audio/AudioTestSupport.h"
#include "platform/audio/PulseOutputVolume.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace zeduv;
namespace Dispatch = platform::core::Dispatch;
using namespace std::chrono_literals;

namespace {

// An in-memory output volume: `readable` and `writable` switch on read and write failures, and
// each successful write records its value and time so tests can check fade steps and timing.
class FakeVolume : public platform::audio::OutputVolume {
public:
    explicit FakeVolume(float v) : value(v) {}
    std::optional<float> read() override {
        ++reads;
        if (!readable) return std::nullopt;
        return value;
    }
    bool write(float v) override {
        // A refused write leaves both the value and the records unchanged, as if the device kept
        // its volume.
        if (!writable) return false;
        writes.push_back(v);
        writeTimes.push_back(std::chrono::steady_clock::now());
        value = v;
        return true;
    }
    float value;
    bool readable = true;
    bool writable = true;
    int reads = 0;
    std::vector<float> writes;
    std::vector<std::chrono::steady_clock::time_point> writeTimes;
};

// Counts the writes that reach a real volume.
class CountingVolume : public platform::audio::OutputVolume {
public:
    std::optional<float> read() override { return inner.read(); }
    // Counts every attempted write, successful or not, before passing it to the real server
    // volume.
    bool write(float v) override {
        ++writes;
        return inner.write(v);
    }
    platform::audio::PulseOutputVolume inner;
    int writes = 0;
};

class Ducker : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::main().adoptCurrentThread(); }
    std::unique_ptr<AudioDucker> make(std::shared_ptr<platform::audio::OutputVolume> v) {
        return std::make_unique<AudioDucker>(std::move(v), defaults.get());
    }
    // Pumps the main dispatch queue until no fade runs, and fails the test after 3 s.
    static void settle(AudioDucker& d) {
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return !d.isFading(); }, 3000ms));
    }
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
};

}  // namespace

TEST_F(Ducker, RegistersItsDefaults) {
    auto d = make(std::make_shared<FakeVolume>(0.5f));
    // The defaults are registered, not stored. `duckLevel()` reads the current value each time, so
    // a stored level takes effect at once.
    EXPECT_TRUE(defaults->boolValue("audioDuckingEnabled"));
    EXPECT_FLOAT_EQ(d->duckLevel(), 0.2f);
    defaults->setDouble("audioDuckingLevel", 0.35);
    EXPECT_FLOAT_EQ(d->duckLevel(), 0.35f);
    EXPECT_FALSE(defaults->hasStoredValue("audioDuckingEnabled"));  // registered, not stored
}

TEST_F(Ducker, FadesDownInEighteenStepsAndRestoresAtOnce) {
    auto v = std::make_shared<FakeVolume>(0.8f);
    auto d = make(v);
    const auto start = std::chrono::steady_clock::now();
    d->duck();
    EXPECT_TRUE(d->isFading());
    settle(*d);
    // From 0.8 down to the 0.2 default there are 18 writes. The first 17 step down by 1/30 each
    // (0.7667, 0.7333, ... down to 0.8 − 17/30 ≈ 0.2333), and the last writes exactly 0.2. The
    // whole fade takes at least 270 ms.
    ASSERT_EQ(v->writes.size(), 18u);
    for (int i = 0; i < 17; ++i) EXPECT_NEAR(v->writes[i], 0.8f - (i + 1) / 30.0f, 1e-5) << i;
    EXPECT_EQ(v->writes.back(), 0.2f);  // exactly the level
    EXPECT_GE(v->writeTimes.back() - start, 270ms);
    EXPECT_EQ(d->originalVolume(), 0.8f);

    // Restores with one write back to the held 0.8 and forgets the held value.
    d->restoreImmediately();
    ASSERT_EQ(v->writes.size(), 19u);
    EXPECT_EQ(v->writes.back(), 0.8f);
    EXPECT_FALSE(d->originalVolume());
}

TEST_F(Ducker, VolumeAtOrBelowTheLevelIsLeftAlone) {
    auto v = std::make_shared<FakeVolume>(0.1f);
    auto d = make(v);
    d->duck();
    // A volume of 0.1 is already below the 0.2 level, so nothing is written, but 0.1 is still held
    // so a restore has something to return to.
    EXPECT_FALSE(d->isFading());
    EXPECT_TRUE(v->writes.empty());
    EXPECT_EQ(d->originalVolume(), 0.1f);
    d->restore();
    settle(*d);
    // The restore still runs a full 18-step fade, even though it starts and ends at 0.1.
    EXPECT_EQ(v->writes.size(), 18u);
    EXPECT_EQ(v->writes.back(), 0.1f);
    EXPECT_FALSE(d->originalVolume());
}

TEST_F(Ducker, NothingHeldMeansNothingTouched) {
    auto v = std::make_shared<FakeVolume>(0.8f);
    auto d = make(v);
    // With nothing held, neither restore reads or writes the volume. Turning ducking off stops
    // `duck()` before it reads anything.
    d->restore();
    d->restoreImmediately();
    EXPECT_EQ(v->reads, 0);
    EXPECT_TRUE(v->writes.empty());

    defaults->setBool("audioDuckingEnabled", false);
    d->duck();
    d->restore();
    d->restoreImmediately();
    EXPECT_EQ(v->reads, 0);
    EXPECT_TRUE(v->writes.empty());
}

// Stopping 0.1 s after the start: the fade stops and the volume is back, never left at a step.
TEST_F(Ducker, QuickStopLeavesNoFadeStepBehind) {
    auto v = std::make_shared<FakeVolume>(0.8f);
    auto d = make(v);
    d->duck();
    Dispatch::main().runFor(100ms);
    // After 100 ms fewer than 18 steps have run. The immediate restore cancels the rest, and 400
    // ms more bring no further write.
    EXPECT_LT(v->writes.size(), 18u);
    d->restoreImmediately();
    const auto writes = v->writes.size();
    Dispatch::main().runFor(400ms);
    EXPECT_EQ(v->writes.size(), writes);
    EXPECT_EQ(v->value, 0.8f);
}

TEST_F(Ducker, LevelOutsideTheScaleIsClampedWhenWritten) {
    struct Case {
        double level;
        std::size_t writes;
        float last;
    };
    // A level of 1.5 is above the current 0.8, so no write is made. A level of -0.5 fades in 18
    // writes, clamped so the last write is 0.0. Every write stays in [0, 1].
    for (Case c : {Case{1.5, 0, 0.8f}, Case{-0.5, 18, 0.0f}}) {
        defaults->setDouble("audioDuckingLevel", c.level);
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        EXPECT_EQ(v->writes.size(), c.writes) << c.level;
        for (float w : v->writes) EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << c.level;
        EXPECT_EQ(v->value, c.last) << c.level;
        d->restoreImmediately();
    }
}

// The ways ducking used to leave the system volume lowered for good.
TEST_F(Ducker, HeldVolumeAlwaysComesBack) {
    {  // switched off while ducked
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        // Turning ducking off only stops new ducks; a held volume is still restored. The key is
        // removed at the end so later blocks use the registered default again.
        defaults->setBool("audioDuckingEnabled", false);
        d->restore();
        settle(*d);
        EXPECT_EQ(v->value, 0.8f);
        defaults->remove("audioDuckingEnabled");
    }
    {  // a second duck while ducked keeps the first volume
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        // A second `duck()` while already lowered must not replace the held 0.8 with the ducked
        // 0.2.
        d->duck();
        EXPECT_EQ(d->originalVolume(), 0.8f);
        d->restoreImmediately();
        EXPECT_EQ(v->value, 0.8f);
    }
    {  // a duck while the restore fade runs
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        d->restore();
        Dispatch::main().runFor(100ms);
        // A duck during the restore fade keeps the first held volume, not the part-way volume.
        d->duck();
        EXPECT_EQ(d->originalVolume(), 0.8f);
        settle(*d);
        d->restoreImmediately();
        EXPECT_EQ(v->value, 0.8f);
    }
    {  // a restore fade cut short by an immediate restore
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        d->restore();
        Dispatch::main().runFor(100ms);
        d->restoreImmediately();
        EXPECT_EQ(v->value, 0.8f);
    }
    {  // quitting while ducked
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        Dispatch::main().runFor(50ms);
        // Destroying the ducker restores the volume at once, and no fade write arrives afterwards.
        d.reset();
        EXPECT_EQ(v->value, 0.8f);
        Dispatch::main().runFor(100ms);  // nothing of the fade follows
        EXPECT_EQ(v->value, 0.8f);
    }
    {  // a volume that cannot be written at the restore stays held for the next one
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        v->writable = false;
        d->restoreImmediately();
        // A failed write keeps the volume held. A restore fade also fails to write and still holds
        // it, and the destructor restores it once writing works again.
        EXPECT_EQ(d->originalVolume(), 0.8f);
        d->restore();
        settle(*d);
        EXPECT_EQ(d->originalVolume(), 0.8f);
        v->writable = true;
        d.reset();
        EXPECT_EQ(v->value, 0.8f);
    }
    {  // a volume that cannot be read at the restore stays held for the next one
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        v->readable = false;
        // Without a readable volume, the restore does nothing and keeps 0.8 held. A later readable
        // restore fades back and forgets it.
        d->restore();
        EXPECT_EQ(d->originalVolume(), 0.8f);
        v->readable = true;
        d->restore();
        settle(*d);
        EXPECT_EQ(v->value, 0.8f);
        EXPECT_FALSE(d->originalVolume());
    }
}

// A run that ended while ducked (a crash) is mended at the next start, unless the user moved
// the volume since.
TEST_F(Ducker, EarlierRunLeftDucked) {
    {
        // The record is written off the calling (main) thread, both keys in one write.
        std::vector<std::thread::id> writers;
        std::mutex m;
        // Records the thread id of every defaults change, to show that the held-volume record is
        // written off the main thread.
        defaults->setOnChange([&](const std::string&) {
            std::lock_guard lock(m);
            writers.push_back(std::this_thread::get_id());
        });
        auto v = std::make_shared<FakeVolume>(0.8f);
        auto d = make(v);
        d->duck();
        settle(*d);
        // `flushRecord` waits for the pending record write. While ducked, both the held volume and
        // the level are stored, and after the restore both are removed.
        d->flushRecord();
        EXPECT_TRUE(defaults->hasStoredValue(AudioDucker::heldVolumeKey));
        EXPECT_DOUBLE_EQ(defaults->doubleValue(AudioDucker::heldLevelKey), 0.2f);
        d->restoreImmediately();
        d->flushRecord();
        EXPECT_FALSE(defaults->hasStoredValue(AudioDucker::heldVolumeKey));
        EXPECT_FALSE(defaults->hasStoredValue(AudioDucker::heldLevelKey));
        defaults->setOnChange(nullptr);
        ASSERT_FALSE(writers.empty());
        for (auto id : writers) EXPECT_NE(id, std::this_thread::get_id());
    }
    struct Case {
        const char* name;
        float current;
        bool readable;
        float after;
        bool keysKept;
    };
    // At start the ducker reads a stored record of 0.8 held at level 0.2. A volume still at 0.2 is
    // put back to 0.8. A volume the user moved to 0.5 is left alone. An unreadable volume keeps
    // the keys for a later start. None of these cases holds a volume afterwards.
    for (Case c : {Case{"still lowered", 0.2f, true, 0.8f, false}, Case{"moved by the user", 0.5f, true, 0.5f, false},
                   Case{"no sound server", 0.2f, false, 0.2f, true}}) {
        defaults->setDouble(AudioDucker::heldVolumeKey, 0.8);
        defaults->setDouble(AudioDucker::heldLevelKey, 0.2);
        auto v = std::make_shared<FakeVolume>(c.current);
        v->readable = c.readable;
        auto d = make(v);
        d->flushRecord();
        EXPECT_FLOAT_EQ(v->value, c.after) << c.name;
        EXPECT_EQ(defaults->hasStoredValue(AudioDucker::heldVolumeKey), c.keysKept) << c.name;
        EXPECT_FALSE(d->originalVolume()) << c.name;
        d.reset();
        defaults->remove(AudioDucker::heldVolumeKey);
        defaults->remove(AudioDucker::heldLevelKey);
    }
}

TEST_F(Ducker, LowersAndRestoresTheDefaultSinkOfASoundServer) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    // Sets the test server's sink to 80%. A duck and a restore then each take 18 writes and end
    // within 0.001 of 0.2 and 0.8.
    ASSERT_TRUE(pulse.pactl("set-sink-volume zsink 80%"));
    auto v = std::make_shared<CountingVolume>();
    auto d = make(v);
    d->duck();
    settle(*d);
    EXPECT_EQ(v->writes, 18);
    EXPECT_NEAR(*pulse.sinkVolume(), 0.2, 1e-3);
    d->restore();
    settle(*d);
    EXPECT_EQ(v->writes, 36);
    EXPECT_NEAR(*pulse.sinkVolume(), 0.8, 1e-3);
    EXPECT_FALSE(d->originalVolume());
}

TEST_F(Ducker, NoSoundServerMeansNoDucking) {
    testsupport::NoSoundServer noServer;
    // With no server the real volume cannot be read, so `duck()` neither fades nor holds anything,
    // and both restores do nothing.
    auto d = make(std::make_shared<platform::audio::PulseOutputVolume>());
    d->duck();
    EXPECT_FALSE(d->isFading());
    EXPECT_FALSE(d->originalVolume());
    d->restore();
    d->restoreImmediately();
    EXPECT_FALSE(d->originalVolume());
}
