// The default output's volume over libpulse.
#include "AudioTestSupport.h"
#include "PulseTestServer.h"
#include "platform/audio/PulseOutputVolume.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace platform::audio;

// pactl's raw volume 65536 reads as 1.0, so 0.37 is written and read back as that fraction. With
// channels at 65536 and 32768, writing 0.4 scales the loudest channel to 40 % and the other to 20
// %. The last line restores 65536 for later tests.
TEST(PulseOutputVolume, ReadsAndWritesTheDefaultSinkKeepingTheBalance) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    ASSERT_TRUE(pulse.pactl("set-sink-volume zsink 65536"));
    PulseOutputVolume volume;
    auto v = volume.read();
    ASSERT_TRUE(v.has_value());
    EXPECT_FLOAT_EQ(*v, 1.0f);

    ASSERT_TRUE(volume.write(0.37f));
    EXPECT_NEAR(*volume.read(), 0.37, 1e-4);
    EXPECT_NEAR(*pulse.sinkVolume(), 0.37, 1e-4);

    // Left at 100 %, right at 50 %: the loudest channel follows, the balance stays.
    ASSERT_TRUE(pulse.pactl("set-sink-volume zsink 65536 32768"));
    EXPECT_FLOAT_EQ(*volume.read(), 1.0f);
    ASSERT_TRUE(volume.write(0.4f));
    auto out = pulse.pactl("get-sink-volume zsink");
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("40%"), std::string::npos) << *out;
    EXPECT_NE(out->find("20%"), std::string::npos) << *out;
    ASSERT_TRUE(pulse.pactl("set-sink-volume zsink 65536"));
}

// Without a server, reading and writing must both fail, and together take under 2 s rather than
// waiting on a connection.
TEST(PulseOutputVolume, NoServerMeansNoVolume) {
    testsupport::NoSoundServer noServer;
    PulseOutputVolume volume;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(volume.read().has_value());
    EXPECT_FALSE(volume.write(0.5f));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
