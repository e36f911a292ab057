#pragma once
// The result of transcribing one audio array. Shared by reference between the tasks that
// fill it; each field sits behind its own lock, so reads of different fields are not
// consistent with each other.
#include "Murova/JsonCoding.h"
#include "Murova/TranscriptionSegment.h"
#include "Murova/TranscriptionTimings.h"
#include "Murova/WordTiming.h"
#include "OstrelCore/PropertyLock.h"
#include "platform/core/Expected.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murova {

// The plain value form of a result.
struct TranscriptionResultStruct {
    std::string text;
    std::vector<TranscriptionSegment> segments;
    std::string language;
    TranscriptionTimings timings;
    std::optional<float> seekTime;

    bool operator==(const TranscriptionResultStruct&) const = default;
};

// "seekTime" is written only when present and may be missing when read.
void to_json(Json& json, const TranscriptionResultStruct& result);
void from_json(const Json& json, TranscriptionResultStruct& result);

class TranscriptionResult {
public:
    TranscriptionResult() = default;
    TranscriptionResult(std::string text, std::vector<TranscriptionSegment> segments, std::string language,
                        TranscriptionTimings timings, std::optional<float> seekTime = std::nullopt);
    explicit TranscriptionResult(const TranscriptionResultStruct& value);
    virtual ~TranscriptionResult() = default;
    TranscriptionResult(const TranscriptionResult&) = delete;
    TranscriptionResult& operator=(const TranscriptionResult&) = delete;

    std::string text() const { return text_.wrappedValue(); }
    void setText(std::string value) { text_.setWrappedValue(std::move(value)); }
    std::vector<TranscriptionSegment> segments() const { return segments_.wrappedValue(); }
    void setSegments(std::vector<TranscriptionSegment> value) { segments_.setWrappedValue(std::move(value)); }
    std::string language() const { return language_.wrappedValue(); }
    void setLanguage(std::string value) { language_.setWrappedValue(std::move(value)); }
    TranscriptionTimings timings() const { return timings_.wrappedValue(); }
    void setTimings(TranscriptionTimings value) { timings_.setWrappedValue(value); }
    std::optional<float> seekTime() const { return seekTime_.wrappedValue(); }
    void setSeekTime(std::optional<float> value) { seekTime_.setWrappedValue(value); }

    // Read a copy under the field's lock, change it, write it back under the lock. The
    // read-modify-write as a whole is not atomic.
    template <typename Change>
    void modifyText(Change&& change) { text_.modify(std::forward<Change>(change)); }
    template <typename Change>
    void modifySegments(Change&& change) { segments_.modify(std::forward<Change>(change)); }
    template <typename Change>
    void modifyLanguage(Change&& change) { language_.modify(std::forward<Change>(change)); }
    template <typename Change>
    void modifyTimings(Change&& change) { timings_.modify(std::forward<Change>(change)); }
    template <typename Change>
    void modifySeekTime(Change&& change) { seekTime_.modify(std::forward<Change>(change)); }

    // The words of every segment that has them, in segment order.
    std::vector<WordTiming> allWords() const;

    // One debug line per segment: "[Segment i] [start --> end] text".
    void logSegments() const;
    // The timing block at info level.
    void logTimings() const;
    // The text of the timing block.
    static std::string timingsReport(const TranscriptionTimings& timings,
                                     const std::vector<TranscriptionSegment>& segments);

    TranscriptionResultStruct toStruct() const;

private:
    ostrelcore::PropertyLock<std::string> text_;
    ostrelcore::PropertyLock<std::vector<TranscriptionSegment>> segments_;
    ostrelcore::PropertyLock<std::string> language_;
    ostrelcore::PropertyLock<TranscriptionTimings> timings_;
    ostrelcore::PropertyLock<std::optional<float>> seekTime_;
};

// "text", "segments", "language", "timings", "seekTime" (null when absent); all five keys
// required when read.
Json toJson(const TranscriptionResult& result);
void to_json(Json& json, const TranscriptionResult& result);
platform::core::Expected<std::shared_ptr<TranscriptionResult>, CodingError> transcriptionResultFromJson(const Json& json);

// Multiplies by 10^places in 32-bit floats, rounds halves away from zero and divides back.
float rounded(float value, int places);

// One entry per outcome, in order: the results of a success, nothing for an error.
template <typename Error>
std::vector<std::optional<std::vector<std::shared_ptr<TranscriptionResult>>>> toOptionalArrays(
    const std::vector<platform::core::Expected<std::vector<std::shared_ptr<TranscriptionResult>>, Error>>& outcomes) {
    std::vector<std::optional<std::vector<std::shared_ptr<TranscriptionResult>>>> arrays;
    arrays.reserve(outcomes.size());
    for (const auto& outcome : outcomes) {
        if (outcome.hasValue()) arrays.emplace_back(outcome.value());
        else arrays.emplace_back(std::nullopt);
    }
    return arrays;
}

}  // namespace murova
