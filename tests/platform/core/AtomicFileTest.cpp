#include "platform/core/AtomicFile.h"
#include "platform/core/Logging.h"
#include "platform/core/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace platform::core;

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporaries) {
    testsupport::TempDir dir;
    auto file = dir / "styles.json";
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    ASSERT_TRUE(writeFileAtomically(file, "new contents"));
    EXPECT_EQ(readFile(file), "new contents");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(readFile(dir / "absent"));
}

TEST(AtomicFile, MoveAsideKeepsEveryCopy) {
    testsupport::TempDir dir;
    auto file = dir / "history.json";
    ASSERT_TRUE(writeFileAtomically(file, "one"));
    auto first = moveAside(file, "unreadable");
    ASSERT_TRUE(first);
    ASSERT_TRUE(writeFileAtomically(file, "two"));
    auto second = moveAside(file, "unreadable");
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readFile(*first), "one");
    EXPECT_EQ(readFile(*second), "two");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Logging, OneLinePerEventWithFrame) {
    std::vector<std::string> lines;
    Log::setSink([&](const std::string& l) { lines.push_back(l); });
    Log::event(Emoji::recording, "Recording started");
    Log::frame();
    Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "🎤 Recording started");
    std::string frame;
    for (int i = 0; i < 46; ++i) frame += "─";
    EXPECT_EQ(lines[1], frame);
}

TEST(Uuid, CanonicalUpperCase) {
    auto u = Uuid::make();
    EXPECT_EQ(Uuid::normalized(u), u);
    EXPECT_EQ(u[14], '4');
    EXPECT_EQ(Uuid::normalized("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_FALSE(Uuid::normalized("not-a-uuid"));
    EXPECT_NE(Uuid::make(), Uuid::make());
}
