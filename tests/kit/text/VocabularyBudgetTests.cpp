/*
 * Pins the word-cost table, the order in which check rejects a word, the zones and remaining space
 * against a budget of 111, and how split divides a list. The expected costs fit per-character
 * weights that are summed and rounded up, with 2 as the least any word costs. listCosting builds
 * lists of an exact total cost, so the zone edges at 83/84 and 111/112 are hit exactly.
 */
#include "kit/VocabularyBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kit::VocabularyBudget;
using BudgetRejection = VocabularyBudget::Rejection;
using Zone = VocabularyBudget::Zone;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Words of digits: n digits cost n + 1.
std::vector<std::string> listCosting(int total) {
    std::vector<std::string> words;
    // Each ten-digit word costs 11. The loop stops at 13 so the remainder is never 1, which no
    // word costs; for example, 83 takes seven such words and leaves 6, paid by a five-digit word.
    // Totals of 0 or 1 add no words.
    for (; total >= 13; total -= 11) words.push_back(std::string(10, '7'));
    if (total >= 2) words.push_back(std::string(static_cast<std::size_t>(total - 1), '7'));
    return words;
}

}  // namespace

TEST(VocabularyBudget, CostTable) {
    struct Case {
        std::string word;
        int cost;
    };
    // Kubernetes sums just under 3 and costs 4, while twenty Cyrillic letters sum just over 11 and
    // cost 13, so the sum is rounded up. Fifty-five ideographs cost 111, exactly the budget, and
    // one more gives 113.
    const Case cases[] = {
        {"", 2},
        {"a", 2},
        {"ok", 2},
        {"Figma", 3},
        {"Kubernetes", 4},             // ten letters sum to 2.9999999999999996
        {"GPT-4", 4},
        {"iPhone 15", 6},
        {"caf\u00E9", 3},
        {"\u041C\u043E\u0441\u043A\u0432\u0430", 5},  // Москва
        {"\u6771\u4EAC", 5},           // 東京
        {"\uC11C\uC6B8", 3},           // 서울
        {"\u0928\u092E\u0938\u094D\u0924\u0947", 10},  // नमस्ते, six scalars
        {repeat("\u0434", 20), 13},    // twenty Cyrillic letters sum to 11.000000000000002
        {repeat("\u0915", 10), 16},    // ten Devanagari scalars sum to 14.000000000000002
        {"\u3001\u3002", 2},           // ideographic comma and full stop weigh 0.3
        {"\u0531\u0532\u0533\u0534", 3},  // Armenian weighs 0.3
        {"\U00020000\U00020001", 2},   // ideographs above U+FFFF weigh 0.3
        {repeat("\u6F22", 55), 111},
        {repeat("\u6F22", 56), 113},
    };
    for (const auto& c : cases) EXPECT_EQ(VocabularyBudget::cost(c.word), c.cost) << c.word;
}

TEST(VocabularyBudget, CheckOrder) {
    std::vector<std::string> full;
    for (int i = 0; i < 500; ++i) full.push_back("w" + std::to_string(i));
    const std::vector<std::string> some{"foo", "Bar"};
    struct Case {
        std::string word;
        const std::vector<std::string>* against;
        std::optional<BudgetRejection> expected;
    };
    // Empty wins over tooMany, and duplicate wins over tooMany (W7 against the full 500), so the
    // count limit comes after both. The 64 limit counts characters, not scalars, and it is length
    // that rejects 65 letters, since their cost is far below the budget. Duplicates match after
    // trimming and ignoring case, and the stored spelling is reported. overBudget looks at the
    // word's own cost: 55 ideographs (111) pass even though foo and Bar are already in the list.
    const Case cases[] = {
        {"", &some, BudgetRejection::empty()},
        {" \t\n", &full, BudgetRejection::empty()},
        {std::string(64, 'a'), &some, std::nullopt},
        {std::string(65, 'a'), &some, BudgetRejection::tooLong()},
        {repeat("e\u0301", 64), &some, std::nullopt},  // 128 scalars, 64 characters
        {"  Foo ", &some, BudgetRejection::duplicate("foo")},
        {"BAR", &some, BudgetRejection::duplicate("Bar")},
        {"W7", &full, BudgetRejection::duplicate("w7")},
        {"fresh", &full, BudgetRejection::tooMany()},
        {repeat("\u6F22", 55), &some, std::nullopt},
        {repeat("\u6F22", 56), &some, BudgetRejection::overBudget()},
    };
    for (const auto& c : cases) EXPECT_EQ(VocabularyBudget::check(c.word, *c.against), c.expected) << c.word;
}

TEST(VocabularyBudget, ZonesAndRemaining) {
    struct Case {
        int used;
        Zone zone;
        int remaining;
    };
    // Comfortable runs to 83 and warning to 111. Remaining is 111 minus used, floored at 0.
    const Case cases[] = {{0, Zone::comfortable, 111}, {83, Zone::comfortable, 28}, {84, Zone::warning, 27},
                          {111, Zone::warning, 0},     {112, Zone::beyond, 0},      {130, Zone::beyond, 0}};
    for (const auto& c : cases) {
        auto words = listCosting(c.used);
        // This guards the helper: a list of the wrong total cannot pass the zone checks by chance.
        ASSERT_EQ(VocabularyBudget::spaceUsed(words), c.used);
        EXPECT_EQ(VocabularyBudget::zone(words), c.zone) << c.used;
        EXPECT_EQ(VocabularyBudget::spaceRemaining(words), c.remaining) << c.used;
    }
}

TEST(VocabularyBudget, SplitKeepsTheNewestRunThatFits) {
    using Split = VocabularyBudget::Split;
    EXPECT_EQ(VocabularyBudget::split({}), (Split{{}, {}}));

    std::vector<std::string> thirty(30, "Kubernetes");
    auto split = VocabularyBudget::split(thirty);
    // Each Kubernetes costs 4: 27 of them take 108, and a 28th would make 112.
    EXPECT_EQ(split.inUse.size(), 27u);
    EXPECT_EQ(split.beyond.size(), 3u);

    const std::string big = repeat("\u6F22", 54);  // cost 109
    // beta plus big (109) is over 111, so big goes beyond. alpha goes with it even though alpha
    // alone would fit, because the kept run is contiguous from the end.
    EXPECT_EQ(VocabularyBudget::split({"alpha", big, "beta"}), (Split{{"beta"}, {"alpha", big}}));

    const std::string tooBig = repeat("\u6F22", 56);  // cost 113: nothing fits behind it
    EXPECT_EQ(VocabularyBudget::split({"alpha", tooBig}), (Split{{}, {"alpha", tooBig}}));

    // Order is kept: beyond followed by inUse is the list.
    std::vector<std::string> words;
    for (int i = 0; i < 80; ++i) words.push_back("w" + std::to_string(i));
    split = VocabularyBudget::split(words);
    std::vector<std::string> rejoined = split.beyond;
    rejoined.insert(rejoined.end(), split.inUse.begin(), split.inUse.end());
    EXPECT_EQ(rejoined, words);
    EXPECT_LE(VocabularyBudget::spaceUsed(split.inUse), 111);
    EXPECT_EQ(split.inUse.back(), "w79");
}
