/*
 * Cuts the growing recording at pauses and transcribes the pieces in parallel. offer walks new
 * audio in windows up to the cap, asks the pause source off the main thread where to cut, and
 * launches each cut as a numbered slot; send runs the gate and upload on a detached thread and
 * stores the text in pieces_ by slot. finish launches the tail, waits for unended chunks through
 * ChunkTask::onEnd and stitches pieces_ in slot order. runEpoch_ ties each callback to its run,
 * and weak self pointers let callbacks outlive the transcriber.
 */
#include "Zeduv/Engines/ChunkedTranscriber.h"

#include "OstrelCore/NumberFormat.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

namespace zeduv {

using platform::core::CancellationToken;
namespace Dispatch = platform::core::Dispatch;
namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;

// One launched chunk: its cancellation, and who waits for its end.
struct ChunkedTranscriber::ChunkTask {
    // Cancelled by cancelInFlight and handed to the engine's transcribe, so an upload of a
    // superseded run can stop early.
    CancellationToken token;
    // Read by finish to skip chunks that are already over.
    bool ended = false;
    std::vector<std::function<void()>> onEnd;
    void end() {
        ended = true;
        // Moved out before calling, so the list runs once; waiters added after end() are never
        // called, which is why finish checks ended first.
        auto waiters = std::move(onEnd);
        for (auto& w : waiters) w();
    }
};

// One offer in progress.
struct ChunkedTranscriber::Offer {
    // The run this offer belongs to; offerContinue drops the offer once start has bumped
    // runEpoch_.
    std::uint64_t epoch;
    std::shared_ptr<const kit::AudioSamples> samples;
    std::int64_t startingAt;
    // Samples of this offer already launched as chunks; startingAt + consumed must equal
    // sentSamples_ for the offer to go on.
    std::int64_t consumed = 0;
    std::function<void()> done;
    void finish() {
        // exchange empties done before calling it, so done runs at most once even when several
        // paths finish the offer.
        if (done) std::exchange(done, nullptr)();
    }
};

namespace {

// Seconds of audio with two decimals and a "." whatever the desktop's locale (the process
// takes LC_NUMERIC from the desktop, and printf follows it).
std::string seconds(std::int64_t samples) {
    // At 16000 samples per second, e.g. 96000 samples prints as 6.00s.
    return ostrelcore::formatFixed(static_cast<double>(samples) / 16000.0, 2) + "s";
}

}  // namespace

ChunkedTranscriber::ChunkedTranscriber(std::shared_ptr<kit::TranscriptionEngine> engine, kit::ChunkPlanner planner,
                                       PauseProbabilities pauseProbabilities,
                                       kit::TranscriptionRouter::SpeechGate speechGate)
    : engine_(std::move(engine)),
      planner_(planner),
      pausePlanner_{6, 20, 0.25, 0.5f, 16000},
      pauseProbabilities_(std::move(pauseProbabilities)),
      speechGate_(std::move(speechGate)) {}

std::int64_t ChunkedTranscriber::capSamples() const {
    // With capSeconds 20 at 16000 Hz this is 320000 samples.
    return static_cast<std::int64_t>(pausePlanner_.capSeconds * pausePlanner_.sampleRate);
}

void ChunkedTranscriber::start(std::string language, kit::Vocabulary vocabulary) {
    // Cancels the previous run's uploads before its state is reset; runEpoch_ is bumped last so
    // callbacks from that run see a mismatched epoch and leave pieces_ and abandoned_ alone.
    cancelInFlight();
    language_ = std::move(language);
    vocabulary_ = std::move(vocabulary);
    sentSamples_ = 0;
    nextSlot_ = 0;
    pieces_.clear();
    abandoned_ = false;
    finishing_ = false;
    runEpoch_ += 1;
}

void ChunkedTranscriber::offer(kit::AudioSamples newSamples, std::int64_t startingAt, std::function<void()> done) {
    // An offer that does not start exactly where the last chunk ended, or arrives after finish or
    // a failure, is refused, but done still runs, synchronously here, so the caller's offer loop
    // keeps going.
    if (abandoned_ || finishing_ || startingAt != sentSamples_ || planner_.samplesPerChunk() <= 0 ||
        newSamples.empty()) {
        if (done) done();
        return;
    }
    auto offer = std::make_shared<Offer>();
    offer->epoch = runEpoch_;
    offer->samples = std::make_shared<const kit::AudioSamples>(std::move(newSamples));
    offer->startingAt = startingAt;
    offer->done = std::move(done);
    offerStep(offer);
}

void ChunkedTranscriber::offerStep(const std::shared_ptr<Offer>& offer) {
    const auto total = static_cast<std::int64_t>(offer->samples->size());
    // The window runs from the first unlaunched sample up to capSamples further, or to the end of
    // the offered audio.
    const auto end = std::min(offer->consumed + capSamples(), total);
    const auto minSamples = static_cast<std::int64_t>(pausePlanner_.minSeconds * pausePlanner_.sampleRate);
    // Too little audio left stays uncut for a later offer or the tail; e.g. with minSeconds 6,
    // 80000 samples (5 s) are under 96000 and the offer ends.
    if (end - offer->consumed < minSamples) return offer->finish();

    auto window = std::make_shared<const kit::AudioSamples>(offer->samples->begin() + offer->consumed,
                                                             offer->samples->begin() + end);
    // Probabilities are computed on the shared pool and hop back to the main thread; if the
    // transcriber is gone the offer still finishes so done runs.
    Dispatch::background().async([weak = weak_from_this(), probabilities = pauseProbabilities_, window, offer] {
        auto result = probabilities ? probabilities(*window) : std::vector<float>{};
        Dispatch::main().async([weak, offer, length = static_cast<std::int64_t>(window->size()),
                                result = std::move(result)] {
            if (auto self = weak.lock())
                self->offerContinue(offer, length, result);
            else
                offer->finish();
        });
    });
}

void ChunkedTranscriber::offerContinue(const std::shared_ptr<Offer>& offer, std::int64_t windowLength,
                                       const std::vector<float>& probabilities) {
    // The sentSamples_ test catches another offer having launched chunks meanwhile, which would
    // make this window overlap them.
    if (offer->epoch != runEpoch_ || abandoned_ || finishing_ || offer->startingAt + offer->consumed != sentSamples_)
        return offer->finish();
    const auto cut = pausePlanner_.cutOffset(windowLength, probabilities);
    // No cut, or one outside the window, ends the offer without launching; the uncut audio stays
    // after sentSamples_ for the next offer or the tail.
    if (!cut || *cut < 1 || *cut > windowLength) return offer->finish();

    // A cut within one sample of the cap counts as forced: with a 320000-sample cap, a cut of
    // 319999 or more logs CAP.
    const char* reason = *cut < capSamples() - 1 ? "on a pause" : "CAP, no pause found";
    Log::event(Emoji::chunkCut,
               "chunk " + std::to_string(nextSlot_) + ": cut at " + seconds(offer->startingAt + offer->consumed + *cut) +
                   " (" + seconds(*cut) + " of audio, " + reason + "), window " + seconds(windowLength));
    // Advanced before the launch so a later offer or finish sees this audio as covered at once.
    sentSamples_ += *cut;
    const auto from = offer->samples->begin() + offer->consumed;
    launch(kit::AudioSamples(from, from + *cut));
    offer->consumed += *cut;
    if (offer->consumed >= static_cast<std::int64_t>(offer->samples->size())) return offer->finish();
    offerStep(offer);
}

void ChunkedTranscriber::launch(kit::AudioSamples chunk) {
    // Slots number chunks in launch order; since pieces_ is keyed by slot, the join stitches in
    // recording order whatever order uploads finish in.
    const int slot = nextSlot_++;
    const auto epoch = runEpoch_;
    auto task = std::make_shared<ChunkTask>();
    // Registered at once so cancelInFlight and finish see the chunk even before send runs.
    inFlight_[slot] = task;
    auto samples = std::make_shared<const kit::AudioSamples>(std::move(chunk));
    // If the transcriber is gone by the next main-queue turn the task still ends, releasing any
    // waiter.
    Dispatch::main().async([weak = weak_from_this(), slot, epoch, samples, task] {
        if (auto self = weak.lock())
            self->send(slot, epoch, samples, task);
        else
            task->end();
    });
}

void ChunkedTranscriber::send(int slot, std::uint64_t epoch, std::shared_ptr<const kit::AudioSamples> chunk,
                              std::shared_ptr<ChunkTask> task) {
    // A chunk from an old run or after a failure is not uploaded; ending the task still releases
    // any waiter.
    if (epoch != runEpoch_ || abandoned_) return task->end();
    // The gate and the upload block for a while: a thread of their own, not the shared pool.
    Dispatch::detached([weak = weak_from_this(), engine = engine_, gate = speechGate_, language = language_,
                        vocabulary = vocabulary_, slot, epoch, chunk, task] {
        const bool voice = gate ? gate(*chunk) : true;
        std::optional<kit::TranscriptionResult> result;
        // A chunk the gate rejects is never uploaded and leaves result empty.
        if (voice) result = engine->transcribe(*chunk, language, vocabulary, task->token);
        Dispatch::main().async([weak, slot, epoch, task, result = std::move(result)] {
            auto self = weak.lock();
            if (self && !result) {
                // The silent slot is kept as an empty piece so slot order stays intact.
                if (epoch == self->runEpoch_) self->pieces_[slot] = "";  // silent chunk
            } else if (self && result->hasValue()) {
                if (epoch == self->runEpoch_) self->pieces_[slot] = result->value();
            } else if (self) {
                Log::event(Emoji::warning,
                           "chunk failed, abandoning the chunked path: " + result->error().description());
                // One failed chunk abandons the whole run: later offers are refused and finish
                // gives nullopt. A failure from an old run is logged but changes nothing.
                if (epoch == self->runEpoch_) self->abandoned_ = true;
            }
            // Ended after pieces_ is updated, so a join fired by this end sees the text.
            task->end();
        });
    });
}

void ChunkedTranscriber::cancelInFlight() {
    // Cancelling only signals the token; the running tasks still end on their own, but they are no
    // longer tracked here.
    for (auto& [slot, task] : inFlight_) task->token.cancel();
    inFlight_.clear();
}

void ChunkedTranscriber::finish(kit::AudioSamples finalBuffer,
                                std::function<void(std::optional<std::string>)> completion) {
    const auto epoch = runEpoch_;
    // Set first so offers still in progress stop at their next check and cannot launch chunks
    // after the tail.
    finishing_ = true;
    // No chunk was ever cut, or one failed: give up at once, calling the completion synchronously
    // after cancelling what is still uploading.
    if (abandoned_ || sentSamples_ < 1) {
        cancelInFlight();
        return completion(std::nullopt);
    }
    const auto n = static_cast<std::int64_t>(finalBuffer.size());
    // Only audio after the last cut is sent; when the cuts already cover the whole buffer no tail
    // is launched.
    if (sentSamples_ < n) {
        Log::event(Emoji::chunkCut, "tail: " + seconds(n - sentSamples_) + " of audio (recording was " + seconds(n) +
                                        ", " + std::to_string(nextSlot_) + " chunk(s) already sent)");
        launch(kit::AudioSamples(finalBuffer.begin() + sentSamples_, finalBuffer.end()));
    }

    // Wait for the chunks in flight now, then join.
    auto remaining = std::make_shared<int>(0);
    // Runs once every waited chunk has ended; gives nullopt when the transcriber is gone or a
    // newer run began, then empties inFlight_ before reading pieces_.
    auto join = [weak = weak_from_this(), epoch, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self || epoch != self->runEpoch_) return completion(std::nullopt);
        self->cancelInFlight();
        if (self->abandoned_) return completion(std::nullopt);
        std::vector<std::string> ordered;
        // Map order is slot order, so pieces are joined in recording order.
        for (const auto& [slot, text] : self->pieces_) ordered.push_back(text);
        auto text = kit::ChunkPlanner::stitch(ordered);
        // Empty stitched text, e.g. when every chunk was silent, counts as no result.
        if (text.empty()) return completion(std::nullopt);
        completion(std::move(text));
    };
    // Only unended tasks are waited for, since an ended task would never call a waiter added now.
    std::vector<std::shared_ptr<ChunkTask>> waiting;
    for (const auto& [slot, task] : inFlight_)
        if (!task->ended) waiting.push_back(task);
    // Nothing in flight: the join runs synchronously, before finish returns.
    if (waiting.empty()) return join();
    *remaining = static_cast<int>(waiting.size());
    // Each task's waiter calls this one join; remaining counts down from the number of waited
    // tasks, so with 3 tasks the join runs on the third end.
    auto sharedJoin = std::make_shared<decltype(join)>(std::move(join));
    for (auto& task : waiting)
        task->onEnd.push_back([remaining, sharedJoin] {
            if (--*remaining == 0) (*sharedJoin)();
        });
}

}  // namespace zeduv
