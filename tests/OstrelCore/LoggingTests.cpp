/*
 * Exercises the shared logger: level filtering, how item lists are joined, where lines go without
 * a callback, the memory-usage line, time formatting, level parsing and signposts. The fixture
 * sends every line into a vector, and on teardown it clears the callback and sets the level to
 * none, so each fixture test starts from the same state in any order.
 */
#include "OstrelCore/Logging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ostrelcore::Logging;
using ostrelcore::LogLevel;

namespace {

// Captures the shared logger's lines and restores its state afterwards.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logging::shared().setLoggingCallback([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        Logging::shared().setLoggingCallback(std::nullopt);
        Logging::shared().setLogLevel(LogLevel::none);
    }
    std::vector<std::string> lines;
};

TEST_F(LoggingTest, LevelFiltersLines) {
    struct Case {
        LogLevel level;
        std::vector<std::string> expected;
    };
    // Each level passes its own lines and those of higher levels: debug passes all three, error
    // passes only error, and none passes nothing.
    const std::vector<Case> cases = {
        {LogLevel::debug, {"d", "i", "e"}},
        {LogLevel::info, {"i", "e"}},
        {LogLevel::error, {"e"}},
        {LogLevel::none, {}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Logging::shared().setLogLevel(c.level);
        Logging::debug("d");
        Logging::info("i");
        Logging::error("e");
        // The level is cast to int because the enum has no printer for the failure message.
        EXPECT_EQ(lines, c.expected) << static_cast<int>(c.level);
    }
}

TEST_F(LoggingTest, DefaultLevelIsNoneSoNothingIsWritten) {
    // A fresh logger starts at none; TearDown puts every test back there.
    EXPECT_EQ(Logging::shared().logLevel(), LogLevel::none);
    Logging::error("boom");
    EXPECT_TRUE(lines.empty());
}

TEST_F(LoggingTest, ItemsJoinWithSeparatorAndNeverShowTheTerminator) {
    Logging::shared().setLogLevel(LogLevel::debug);
    // Items are joined by the separator, and the terminator "!!" never appears in the line. With
    // no separator a space is used, a float 0.5 prints as "0.5", a double 1.0 as "1.0", and a bool
    // as "true".
    Logging::info({"a", "b"}, "-", "!!");
    Logging::debug({"n", 3, 0.5f, 1.0, true});
    Logging::error("plain");
    EXPECT_EQ(lines, (std::vector<std::string>{"a-b", "n 3 0.5 1.0 true", "plain"}));
}

TEST_F(LoggingTest, WithoutCallbackLinesGoToStandardError) {
    Logging::shared().setLogLevel(LogLevel::info);
    testing::internal::CaptureStderr();
    Logging::info("to the callback");
    std::string withCallback = testing::internal::GetCapturedStderr();
    // While a callback is set, nothing reaches standard error.
    EXPECT_EQ(withCallback, "");
    ASSERT_EQ(lines.size(), 1u);

    Logging::shared().setLoggingCallback(std::nullopt);
    testing::internal::CaptureStderr();
    Logging::info("to the system log");
    // With the callback cleared, the line goes to standard error with a trailing newline, and the
    // vector does not grow.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the system log\n");
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(LoggingTest, MemoryUsageLine) {
    Logging::shared().setLogLevel(LogLevel::debug);
    EXPECT_GT(Logging::getMemoryUsage(), 0u);
    ostrelcore::logCurrentMemoryUsage("after load");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 returning 0 checks that the line starts with the given text.
    EXPECT_EQ(lines[0].rfind("after load - Memory usage: ", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " MB");
}

TEST(LoggingFormat, TimeWithPercentage) {
    // The first argument is seconds and the third is the full duration in milliseconds: 0.5 s of
    // 1000 ms prints as 500.00 ms and 50.00%. Zero runs give 0.00 ms/run instead of a division
    // failure.
    EXPECT_EQ(Logging::formatTimeWithPercentage(0.5, 0, 1000), "  500.00 ms /      0 runs (    0.00 ms/run) 50.00%");
    // With 10 runs, 250 ms gives 25.00 ms/run.
    EXPECT_EQ(Logging::formatTimeWithPercentage(0.25, 10, 1000), "  250.00 ms /     10 runs (   25.00 ms/run) 25.00%");
    // A zero full duration must not fail: the share is infinite or not a number.
    EXPECT_NO_THROW(Logging::formatTimeWithPercentage(0.25, 1, 0));
}

TEST(LoggingFormat, LevelFromRawValue) {
    // Only raw values 1 to 4 are levels, with 1 as debug and 4 as none; 0 and 5 give empty.
    EXPECT_FALSE(Logging::logLevelFromRawValue(0));
    EXPECT_FALSE(Logging::logLevelFromRawValue(5));
    EXPECT_EQ(Logging::logLevelFromRawValue(1), LogLevel::debug);
    EXPECT_EQ(Logging::logLevelFromRawValue(4), LogLevel::none);
}

TEST(LoggingFormat, SignpostsOpenAndClose) {
    auto interval = Logging::beginSignpost("Decode", Logging::TranscribeTask::signposter());
    EXPECT_TRUE(interval.open);
    Logging::endSignpost("Decode", interval, Logging::TranscribeTask::signposter());
    // Ending an interval that is already closed is allowed, and the interval stays closed.
    Logging::endSignpost("Decode", interval, Logging::TranscribeTask::signposter());
    EXPECT_FALSE(interval.open);
    EXPECT_EQ(Logging::TranscribeTask::logger().category(), "TranscribeTask");
    EXPECT_EQ(Logging::shared().logger().category(), "Ostrel");
}

}  // namespace
