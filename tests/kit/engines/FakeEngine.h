#pragma once
// A transcription engine for tests: answers after a delay on a race scheduler (or at once),
// with a text or an error per call, and records its calls.
#include "kit/RaceScheduler.h"
#include "kit/TranscriptionEngine.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace enginetest {

class FakeEngine : public kit::TranscriptionEngine {
public:
    struct Answer {
        long long delayMs = 0;
        std::optional<std::string> text;  // nullopt: fail with `error`
        kit::TranscriptionError error{"fake", 1, "engine failed"};
    };
    static Answer ok(std::string text, long long delayMs = 0) { return {delayMs, std::move(text), {}}; }
    static Answer fail(long long delayMs = 0, int code = 1) { return {delayMs, std::nullopt, {"fake", code, "engine failed"}}; }

    // Answers are used in order; the last one repeats.
    FakeEngine(std::vector<Answer> answers, std::shared_ptr<kit::RaceScheduler> clock = nullptr)
        : answers_(answers.begin(), answers.end()), clock_(std::move(clock)) {}

    // Runs inside the call, before the answer (tests block engines with it).
    std::function<void()> duringCall;

    kit::TranscriptionResult transcribe(const kit::AudioSamples& samples, const std::string& language,
                                        const kit::Vocabulary& vocabulary,
                                        const platform::core::CancellationToken& token) override {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            answer = answers_.front();
            if (answers_.size() > 1) answers_.pop_front();
            startTimes_.push_back(clock_ ? clock_->now().time_since_epoch() : std::chrono::steady_clock::duration{});
            lastSampleCount_ = samples.size();
            lastLanguage_ = language;
            lastVocabulary_ = vocabulary;
        }
        calls_.fetch_add(1);
        if (duringCall) duringCall();
        if (answer.delayMs > 0 && clock_ && !clock_->sleepFor(std::chrono::milliseconds(answer.delayMs), token)) {
            cancelled_ = true;
            return platform::core::unexpected(kit::TranscriptionError::cancelled());
        }
        if (answer.text) return *answer.text;
        return platform::core::unexpected(answer.error);
    }

    int calls() const { return calls_.load(); }
    bool wasCancelled() const { return cancelled_.load(); }
    // Virtual start time of each call, in milliseconds.
    std::vector<long long> startMs() const {
        std::lock_guard lock(mutex_);
        std::vector<long long> out;
        for (auto d : startTimes_) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
        return out;
    }
    std::size_t lastSampleCount() const {
        std::lock_guard lock(mutex_);
        return lastSampleCount_;
    }
    std::string lastLanguage() const {
        std::lock_guard lock(mutex_);
        return lastLanguage_;
    }
    kit::Vocabulary lastVocabulary() const {
        std::lock_guard lock(mutex_);
        return lastVocabulary_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::shared_ptr<kit::RaceScheduler> clock_;
    std::vector<std::chrono::steady_clock::duration> startTimes_;
    std::size_t lastSampleCount_ = 0;
    std::string lastLanguage_;
    kit::Vocabulary lastVocabulary_;
    std::atomic<int> calls_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace enginetest
