#pragma once
// The whole result as JSON: the keys text, segments, language, timings and seekTime with
// 2-space indentation. A value that is not finite (which the encoder would write as null)
// fails the write before anything is created.
#include "Murova/ResultWriting.h"

namespace murova {

class WriteJSON : public ResultWriting {
public:
    explicit WriteJSON(std::string outputDir) : outputDir_(std::move(outputDir)) {}

    const std::string& outputDir() const override { return outputDir_; }
    ResultWriteOutcome write(const TranscriptionResult& result, const std::string& to,
                             const std::optional<ResultWriteOptions>& options = std::nullopt) override;

private:
    const std::string outputDir_;
};

}  // namespace murova
