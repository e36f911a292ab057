#pragma once
// SubRip subtitles: numbered cues with hours and "," in the times; an empty result gives
// an empty file.
#include "Murova/ResultWriting.h"

namespace murova {

class WriteSRT : public ResultWriting {
public:
    explicit WriteSRT(std::string outputDir) : outputDir_(std::move(outputDir)) {}

    const std::string& outputDir() const override { return outputDir_; }
    ResultWriteOutcome write(const TranscriptionResult& result, const std::string& to,
                             const std::optional<ResultWriteOptions>& options = std::nullopt) override;

private:
    const std::string outputDir_;
};

}  // namespace murova
