#pragma once
// WebVTT subtitles: the "WEBVTT" header, then cues with hours only when needed and "."
// in the times.
#include "Murova/ResultWriting.h"

namespace murova {

class WriteVTT : public ResultWriting {
public:
    explicit WriteVTT(std::string outputDir) : outputDir_(std::move(outputDir)) {}

    const std::string& outputDir() const override { return outputDir_; }
    ResultWriteOutcome write(const TranscriptionResult& result, const std::string& to,
                             const std::optional<ResultWriteOptions>& options = std::nullopt) override;

private:
    const std::string outputDir_;
};

}  // namespace murova
