// Model-file lookup, device facts, paths and the list and text utilities.
#include "OstrelCore/CollectionUtilities.h"
#include "OstrelCore/ModelUtilities.h"
#include "OstrelCore/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace ostrelcore;

namespace {

// Returns a new, uniquely named folder under the system temp directory. mkdtemp rewrites the six X
// characters in place, so the pattern has to be a mutable std::string and not a temporary path
// string.
fs::path tempDir() {
    std::string pattern = (fs::temp_directory_path() / "zeduv-lookup-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Builds the smallest package the lookup accepts: one nonempty model.mlmodel file in the package's
// nested data folder. That inner file, not the package folder, is what a package lookup is
// expected to return.
void touchPackage(const fs::path& package) {
    fs::create_directories(package / "Data/com.apple.CoreML");
    std::ofstream(package / "Data/com.apple.CoreML/model.mlmodel") << "x";
}

}  // namespace

// For a named model, the expected results set the rule: a compiled folder wins over a package, and
// a package resolves to its inner model file.
TEST(ModelFileLookup, CompiledModelsComeBeforePackages) {
    const auto f = tempDir();
    fs::create_directories(f / "both/N.mlmodelc");
    touchPackage(f / "both/N.mlpackage");
    touchPackage(f / "package/N.mlpackage");
    fs::create_directories(f / "neither");
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "both", "N"), f / "both/N.mlmodelc");
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "package", "N"), f / "package/N.mlpackage/Data/com.apple.CoreML/model.mlmodel");
    // Nothing called N exists in "neither", yet the compiled path is still returned as a default.
    // A nonempty result therefore does not prove the file exists.
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "neither", "N"), f / "neither/N.mlmodelc");

    fs::create_directories(f / "deep/sub/deeper/N.mlmodelc");
    // The third argument turns on a recursive search, which finds the compiled folder three levels
    // down. Without it, the shallow default path comes back even though nothing is there.
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "deep", "N", true), f / "deep/sub/deeper/N.mlmodelc");
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "deep", "N", false), f / "deep/N.mlmodelc");
    // A recursive search that finds nothing falls back to the same shallow default, not to an
    // empty result.
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "neither", "N", true), f / "neither/N.mlmodelc");

    touchPackage(f / "mixed/x.mlpackage");
    fs::create_directories(f / "mixed/y.mlmodelc");
    // With no name given, any compiled folder in the directory is chosen over a package with a
    // different stem: y.mlmodelc beats x.mlpackage.
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "mixed"), f / "mixed/y.mlmodelc");
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "package"), f / "package/N.mlpackage/Data/com.apple.CoreML/model.mlmodel");
    // Without a name there is no default path to fall back on. An empty folder and a folder that
    // does not exist both give an empty result.
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "neither"), std::nullopt);
    EXPECT_EQ(ostrelcore::ModelUtilities::detectModelURL(f / "missing"), std::nullopt);
    fs::remove_all(f);
}

TEST(DeviceFacts, AnswerFromLinuxSources) {
    EXPECT_FALSE(ProcessInfo::hwModel().empty());
    // Taking the address twice shows hwModel returns one stored string rather than a fresh one per
    // call.
    EXPECT_EQ(&ProcessInfo::hwModel(), &ProcessInfo::hwModel());  // read once, kept
    EXPECT_GE(std::atoi(ProcessInfo::threads().c_str()), 1);
    EXPECT_GE(std::atoi(ProcessInfo::cores().c_str()), 1);
    // Control names map onto the kernel's own controls, so kernel.ostype reads "Linux" on this
    // platform.
    EXPECT_EQ(ProcessInfo::stringFromSysctl("kernel.ostype"), "Linux");
    // Unknown names, names with leading dots and names that climb with ".." all give the same
    // empty string as a missing control.
    EXPECT_EQ(ProcessInfo::stringFromSysctl("no.such.control"), "");
    EXPECT_EQ(ProcessInfo::stringFromSysctl("..kernel.ostype"), "");
    EXPECT_EQ(ProcessInfo::stringFromSysctl("kernel/../../etc/passwd"), "");
}

TEST(Paths, ResolveAbsolutePath) {
    // If HOME is unset, home is empty, so "~/models" is expected to become "/models".
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(ostrelcore::resolveAbsolutePath("~/models"), home + "/models");
    EXPECT_EQ(ostrelcore::resolveAbsolutePath("/a/b"), "/a/b");
    const auto old = fs::current_path();
    // The working directory belongs to the whole process, so it is changed only for the
    // relative-path case and restored right after. A relative "models" with /tmp as the working
    // directory gives "/tmp/models".
    fs::current_path("/tmp");
    EXPECT_EQ(ostrelcore::resolveAbsolutePath("models"), "/tmp/models");
    fs::current_path(old);
}

TEST(Lists, BatchesAndOrderedSets) {
    const std::vector<int> seven = {1, 2, 3, 4, 5, 6, 7};
    // Seven items in batches of 3 give sizes 3, 3 and 1: the last batch holds the remainder and is
    // not padded.
    EXPECT_EQ(batched(seven, 3), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {7}}));
    EXPECT_TRUE(batched(std::vector<int>{}, 3).empty());
    // 0 or less never loops: every element in one batch (the batch entry point's "all at once").
    EXPECT_EQ(batched(seven, 0), (std::vector<std::vector<int>>{seven}));
    EXPECT_EQ(batched(seven, -2), (std::vector<std::vector<int>>{seven}));
    // A batch size larger than the list gives a single batch holding all seven items.
    EXPECT_EQ(batched(seven, 100), (std::vector<std::vector<int>>{seven}));
    // Only the first occurrence of each item is kept, in first-seen order: b, a, b, c, a becomes
    // b, a, c.
    EXPECT_EQ(orderedSet(std::vector<std::string>{"b", "a", "b", "c", "a"}), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(Texts, GlobTrimAndNaturalBoundary) {
    const std::vector<std::string> files = {"openai_whisper-base/AudioEncoder.mlmodelc/weights", "openai_whisper-tiny/config.json",
                                            ".hidden/base/x"};
    EXPECT_EQ(matching(files, "*openai*base/*"), (std::vector<std::string>{files[0]}));
    EXPECT_EQ(matching(files, "*base/*"), (std::vector<std::string>{files[0], files[2]}));
    EXPECT_EQ(matching(files, "openai_whisper-[t]iny/config.???n"), (std::vector<std::string>{files[1]}));

    // The count is an upper bound on trailing copies removed. 1 removes one slash, 5 stops once
    // the slashes run out, and 0 leaves the text unchanged.
    EXPECT_EQ(trimmingFromEnd("models//", U'/', 1), "models/");
    EXPECT_EQ(trimmingFromEnd("models//", U'/', 5), "models");
    EXPECT_EQ(trimmingFromEnd("models//", U'/', 0), "models//");
    // The trimmed character is a whole code point, here a multibyte en dash, so one removal takes
    // off all its bytes.
    EXPECT_EQ(trimmingFromEnd("a\u2013\u2013", U'\u2013', 1), "a\u2013");

    // Gives one token per whitespace-separated word, so the minimum-token argument below counts
    // words.
    const auto words = [](const std::string& s) {
        std::istringstream in(s);
        std::vector<int> tokens;
        for (std::string w; in >> w;) tokens.push_back(1);
        return tokens;
    };
    // With a minimum of 1, the cut falls after the last sentence end: "Hello there." drops the
    // unfinished "How are".
    EXPECT_EQ(lastNaturalBoundary("Hello there. How are", 1, words), "Hello there.");
    // With no punctuation the cut falls at the last space, dropping the last word.
    EXPECT_EQ(lastNaturalBoundary("no breaks here", 1, words), "no breaks");
    // A single word has no boundary before its end, so the result is empty; so is empty input with
    // a minimum of 0.
    EXPECT_EQ(lastNaturalBoundary("word", 1, words), std::nullopt);
    EXPECT_EQ(lastNaturalBoundary("", 0, words), std::nullopt);
    // Too few tokens before the sentence break: the clause break is tried next.
    EXPECT_EQ(lastNaturalBoundary("One, two three. four", 3, words), "One, two three.");
    EXPECT_EQ(lastNaturalBoundary("Hi. one two, three four", 3, words), "Hi. one two,");
    // An en dash counts as a clause break, and the cut keeps the dash. "a b c –" is 4 whitespace
    // tokens, which is at least 3.
    EXPECT_EQ(lastNaturalBoundary("a b c \u2013 d", 3, words), "a b c \u2013");
}
