#pragma once
// Chunked cloud transcription while recording: the growing recording is cut at speech
// pauses into chunks of 6 to 20 s that are sent to the cloud engine at once, several in
// parallel; at the end only the tail after the last cut is sent and the transcripts are
// joined in recording order.
//
// Belongs to the main thread: every method is called there and every completion runs
// there. The probability source, the speech gate and the engine run off it (probabilities
// on the shared pool, each chunk's gate and upload on a thread of its own). Every step
// after such a wait re-checks the run's epoch, because start, finish or another offer may
// have run in between. Make it with std::make_shared.
#include "Zeduv/Engines/SpeechGate.h"
#include "kit/ChunkPlanner.h"
#include "kit/PauseCutPlanner.h"
#include "kit/TranscriptionEngine.h"
#include "kit/TranscriptionRouter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class ChunkedTranscriber : public std::enable_shared_from_this<ChunkedTranscriber> {
public:
    ChunkedTranscriber(std::shared_ptr<kit::TranscriptionEngine> engine, kit::ChunkPlanner planner,
                       PauseProbabilities pauseProbabilities, kit::TranscriptionRouter::SpeechGate speechGate);

    // Begins a new run: cancels the previous run's chunks and forgets its state.
    void start(std::string language, kit::Vocabulary vocabulary);
    // newSamples are the recording's samples from startingAt (which must equal sentSamples())
    // to its current end. Cuts and launches as many chunks as the audio allows; done runs on
    // the main thread once the offer is over (call the next offer after it).
    void offer(kit::AudioSamples newSamples, std::int64_t startingAt, std::function<void()> done);
    // finalBuffer is the whole recording. Sends the tail, waits for every chunk and gives the
    // joined transcript, or nullopt when the run cannot give one (no chunk was cut, a chunk
    // failed, the text is empty, or a newer run began meanwhile).
    void finish(kit::AudioSamples finalBuffer, std::function<void(std::optional<std::string>)> completion);

    // Samples of the current recording already covered by launched chunks.
    std::int64_t sentSamples() const { return sentSamples_; }
    const kit::ChunkPlanner& planner() const { return planner_; }
    const kit::PauseCutPlanner& pausePlanner() const { return pausePlanner_; }

private:
    struct ChunkTask;
    struct Offer;
    void offerStep(const std::shared_ptr<Offer>& offer);
    void offerContinue(const std::shared_ptr<Offer>& offer, std::int64_t windowLength,
                       const std::vector<float>& probabilities);
    void launch(kit::AudioSamples chunk);
    void send(int slot, std::uint64_t epoch, std::shared_ptr<const kit::AudioSamples> chunk,
              std::shared_ptr<ChunkTask> task);
    void cancelInFlight();
    std::int64_t capSamples() const;

    std::shared_ptr<kit::TranscriptionEngine> engine_;
    kit::ChunkPlanner planner_;
    kit::PauseCutPlanner pausePlanner_;
    PauseProbabilities pauseProbabilities_;
    kit::TranscriptionRouter::SpeechGate speechGate_;
    std::string language_;
    kit::Vocabulary vocabulary_;
    std::int64_t sentSamples_ = 0;
    int nextSlot_ = 0;
    std::map<int, std::string> pieces_;
    std::map<int, std::shared_ptr<ChunkTask>> inFlight_;
    bool abandoned_ = false;
    bool finishing_ = false;
    std::uint64_t runEpoch_ = 0;
};

}  // namespace zeduv
