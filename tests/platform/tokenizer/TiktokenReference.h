#pragma once
// An independent reference encoder for the tests: the BPE ranks of a ".tiktoken" file
// (base64 token, rank), merged by lowest rank, over a hand-written scanner of the GPT-2
// split pattern that uses ICU's character properties rather than its regex engine.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace test_reference {

class TiktokenReference {
public:
    explicit TiktokenReference(const std::string& path);
    bool loaded() const { return !ranks_.empty(); }
    std::vector<int> encode(std::string_view utf8) const;
    // The pieces of the split pattern, as UTF-8 texts.
    static std::vector<std::string> split(std::string_view utf8);

private:
    std::vector<int> encodePiece(const std::string& bytes) const;
    std::unordered_map<std::string, int> ranks_;
};

}  // namespace test_reference
