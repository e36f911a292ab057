// The word and rule stores over a temporary folder.
#include "TempDir.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/core/Notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using kit::ReplacementRule;
using kit::ReplacementRules;
using kit::VocabularyBudget;
using platform::core::readFile;
using zeduv::Replacements;
using zeduv::Vocabulary;
namespace fs = std::filesystem;

namespace {

// Counts the notifications of one name delivered on the main queue.
class NotificationCounter {
public:
    explicit NotificationCounter(const std::string& name)
        : observer_(platform::core::NotificationCenter::shared().addObserver(name, [this](const auto&) { ++count_; })) {}
    // Runs the main queue for 5 ms so queued posts arrive, then returns the running total without
    // resetting it.
    int count() {
        platform::core::Dispatch::main().runFor(std::chrono::milliseconds(5));
        return count_;
    }

private:
    int count_ = 0;
    platform::core::NotificationCenter::Observer observer_;
};

std::vector<fs::path> asideFiles(const fs::path& dir, const std::string& name) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(name + ".unreadable-", 0) == 0) out.push_back(e.path());
    return out;
}

// Makes every later write into the folder fail, also for root: the folder becomes a file.
void breakFolder(const fs::path& dir) {
    fs::remove_all(dir);
    // A regular file now occupies the folder's path, so creating or writing files beneath it
    // fails.
    std::ofstream(dir) << "not a folder";
}

}  // namespace

TEST(ReplacementsStore, FirstStartThenAddReplaceUpdateRemove) {
    kittest::TempDir tmp;
    const fs::path dir = tmp.path() / "Zeduv";
    NotificationCounter changes(Replacements::didChangeNotification);
    Replacements store(dir);
    EXPECT_TRUE(fs::is_directory(dir));
    // The constructor creates the folder, but the file appears only with the first successful
    // write.
    EXPECT_FALSE(fs::exists(dir / "replacements.json"));
    EXPECT_TRUE(store.rules().empty());

    // Both sides are trimmed before saving, as the file contents show.
    EXPECT_EQ(store.add("  gpt ", " GPT"), Replacements::WriteOutcome::saved());
    EXPECT_EQ(*readFile(dir / "replacements.json"), R"([{"heard":"gpt","write":"GPT"}])");
    EXPECT_EQ(store.add("Gpt", "G.P.T."),
              Replacements::WriteOutcome::rejected(ReplacementRules::Rejection::duplicate({"gpt", "GPT"})));

    // replace() finds "gpt" case-insensitively and overwrites that rule, including its heard
    // spelling, while a phrase that is not yet stored is appended.
    EXPECT_EQ(store.replace("GPT", "G.P.T."), Replacements::WriteOutcome::saved());
    EXPECT_EQ(store.replace("new york", "New York"), Replacements::WriteOutcome::saved());
    EXPECT_EQ(store.rules(), (std::vector<ReplacementRule>{{"GPT", "G.P.T."}, {"new york", "New York"}}));
    EXPECT_EQ(store.replace("same", "same"),
              Replacements::WriteOutcome::rejected(ReplacementRules::Rejection::identical()));
    EXPECT_EQ(store.replace("GPT", "GPT"), Replacements::WriteOutcome::rejected(ReplacementRules::Rejection::identical()));

    // Saving a rule unchanged is a save.
    EXPECT_EQ(store.update(1, "new york", "New York"), Replacements::WriteOutcome::saved());
    // Out of range: nothing to save, and no claim that it was saved.
    EXPECT_EQ(store.update(5, "a", "b"), Replacements::WriteOutcome::saveFailed());
    EXPECT_EQ(store.remove(7), Replacements::WriteOutcome::saveFailed());
    EXPECT_EQ(store.remove(0), Replacements::WriteOutcome::saved());
    // Five posts come from the five saves: the add, the two replaces, the update and remove(0);
    // rejections and failed saves post nothing.
    EXPECT_EQ(changes.count(), 5);

    Replacements reread(dir);
    EXPECT_EQ(reread.rules(), (std::vector<ReplacementRule>{{"new york", "New York"}}));
}

TEST(ReplacementsStore, UnreadableFileIsKeptAsideNotOverwritten) {
    kittest::TempDir tmp;
    const fs::path dir = tmp.path();
    const std::string bad = R"([{"heard":"gpt","write":"GPT"},{"heard":"x"}])";
    // The second entry lacks write, so the whole file fails to decode.
    ASSERT_TRUE(platform::core::writeFileAtomically(dir / "replacements.json", bad));
    std::vector<std::string> lines;
    // The sink captures the store's log line during construction and is cleared at once so later
    // tests log normally.
    platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
    Replacements store(dir);
    platform::core::Log::setSink(nullptr);

    EXPECT_TRUE(store.rules().empty());
    // The unreadable file is renamed aside with its bytes intact instead of being loaded partly or
    // overwritten.
    auto aside = asideFiles(dir, "replacements.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(*readFile(aside[0]), bad);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("replacements.json could not be read"), std::string::npos);

    EXPECT_EQ(store.add("a", "b"), Replacements::WriteOutcome::saved());
    // The later save writes a fresh replacements.json and leaves the aside copy untouched.
    EXPECT_EQ(*readFile(aside[0]), bad);
}

TEST(ReplacementsStore, FailedWritesAreReportedAndUndone) {
    kittest::TempDir tmp;
    const fs::path dir = tmp.path() / "rules";
    Replacements store(dir);
    ASSERT_EQ(store.add("gpt", "GPT"), Replacements::WriteOutcome::saved());
    breakFolder(dir);
    // The counter is created after the successful add, so only posts from the failing calls would
    // be counted.
    NotificationCounter changes(Replacements::didChangeNotification);

    EXPECT_EQ(store.add("a", "b"), Replacements::WriteOutcome::saveFailed());
    EXPECT_EQ(store.update(0, "gpt", "G.P.T."), Replacements::WriteOutcome::saveFailed());
    EXPECT_EQ(store.remove(0), Replacements::WriteOutcome::saveFailed());
    // Each failed write leaves the in-memory rules as they were before the call.
    EXPECT_EQ(store.rules(), (std::vector<ReplacementRule>{{"gpt", "GPT"}}));
    EXPECT_EQ(changes.count(), 0);
}

TEST(VocabularyStore, AddRemoveAndFile) {
    kittest::TempDir tmp;
    const fs::path dir = tmp.path() / "Zeduv";
    NotificationCounter changes(Vocabulary::didChangeNotification);
    Vocabulary vocabulary(dir);
    EXPECT_TRUE(vocabulary.words().empty());

    // Whitespace including the newline is trimmed, and "/" is written as "\/".
    EXPECT_EQ(vocabulary.add(" Kubernetes\n"), Vocabulary::WriteOutcome::saved());
    EXPECT_EQ(vocabulary.add("a/b"), Vocabulary::WriteOutcome::saved());
    EXPECT_EQ(*readFile(dir / "vocabulary.json"), R"(["Kubernetes","a\/b"])");
    // Duplicates match case-insensitively, and the rejection carries the stored spelling.
    EXPECT_EQ(vocabulary.add("kubernetes"),
              Vocabulary::WriteOutcome::rejected(VocabularyBudget::Rejection::duplicate("Kubernetes")));
    // A word that could never fit the prompt is refused up front.
    std::string ideographs;
    for (int i = 0; i < 56; ++i) ideographs += "\u6F22";
    EXPECT_EQ(vocabulary.add(ideographs), Vocabulary::WriteOutcome::rejected(VocabularyBudget::Rejection::overBudget()));

    // static_cast<std::size_t>(-1) wraps to the largest index and, like 2 on a two-word list, is
    // out of range.
    EXPECT_EQ(vocabulary.remove(static_cast<std::size_t>(-1)), Vocabulary::WriteOutcome::saveFailed());
    EXPECT_EQ(vocabulary.remove(2), Vocabulary::WriteOutcome::saveFailed());
    EXPECT_EQ(vocabulary.remove(1), Vocabulary::WriteOutcome::saved());
    EXPECT_EQ(vocabulary.remove(0), Vocabulary::WriteOutcome::saved());
    EXPECT_EQ(*readFile(dir / "vocabulary.json"), "[]");
    // Four posts come from the two adds and the two removes.
    EXPECT_EQ(changes.count(), 4);
}

TEST(VocabularyStore, LoadsLongListsAsStoredAndRefusesTheFiveHundredFirst) {
    kittest::TempDir tmp;
    std::string json = "[";
    // Builds ["w0",…,"w500"], which is 501 words.
    for (int i = 0; i < 501; ++i) json += (i ? ",\"w" : "\"w") + std::to_string(i) + "\"";
    json += "]";
    ASSERT_TRUE(platform::core::writeFileAtomically(tmp.path() / "vocabulary.json", json));
    Vocabulary vocabulary(tmp.path());
    // Loading keeps every stored word even past the count that add() allows.
    EXPECT_EQ(vocabulary.words().size(), 501u);
    EXPECT_EQ(vocabulary.add("fresh"), Vocabulary::WriteOutcome::rejected(VocabularyBudget::Rejection::tooMany()));
}

TEST(VocabularyStore, UnreadableFilesAreKeptAside) {
    // The three inputs are an object instead of an array, a non-string element, and text that is
    // not JSON; each gets its own TempDir.
    for (const std::string bad : {R"({"words":["a"]})", R"(["a",2])", "not json"}) {
        kittest::TempDir tmp;
        ASSERT_TRUE(platform::core::writeFileAtomically(tmp.path() / "vocabulary.json", bad));
        Vocabulary vocabulary(tmp.path());
        EXPECT_TRUE(vocabulary.words().empty()) << bad;
        auto aside = asideFiles(tmp.path(), "vocabulary.json");
        ASSERT_EQ(aside.size(), 1u) << bad;
        EXPECT_EQ(*readFile(aside[0]), bad);
    }
}

TEST(VocabularyStore, FailedWritesAreReportedWithoutNotification) {
    kittest::TempDir tmp;
    const fs::path dir = tmp.path() / "words";
    Vocabulary vocabulary(dir);
    ASSERT_EQ(vocabulary.add("Figma"), Vocabulary::WriteOutcome::saved());
    breakFolder(dir);
    NotificationCounter changes(Vocabulary::didChangeNotification);
    EXPECT_EQ(vocabulary.add("Kubernetes"), Vocabulary::WriteOutcome::saveFailed());
    EXPECT_EQ(vocabulary.remove(0), Vocabulary::WriteOutcome::saveFailed());
    // The word list still holds only the word saved before the folder broke.
    EXPECT_EQ(vocabulary.words(), (std::vector<std::string>{"Figma"}));
    EXPECT_EQ(changes.count(), 0);
}
