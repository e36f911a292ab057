/*
 * Builds the transcribe callback the coordinator calls for each dictation. The engine choice and
 * the model label are read on the calling thread when the callback runs. The router then
 * transcribes on a detached thread of its own, so the completion is called once, from that thread,
 * and not from the main queue.
 */
#include "Zeduv/Dictation/RouterTranscription.h"

#include "platform/core/Dispatch.h"

namespace zeduv {

RecordingCoordinator::Transcribe makeRouterTranscribe(std::shared_ptr<const kit::TranscriptionRouter> router,
                                                      std::function<bool()> isCloudActive,
                                                      std::function<std::string()> modelLabel) {
    return [router = std::move(router), isCloudActive = std::move(isCloudActive), modelLabel = std::move(modelLabel)](
               kit::AudioSamples samples, std::string language, kit::Vocabulary words,
               RecordingCoordinator::TranscribeCompletion completion) {
        // Without a label source the label is empty, and without a cloud check the choice is
        // always local.
        std::string label = modelLabel ? modelLabel() : std::string();
        auto choice = isCloudActive && isCloudActive() ? kit::TranscriptionEngineChoice::cloud
                                                       : kit::TranscriptionEngineChoice::local;
        // Each transcription works on its own copy of the router.
        platform::core::Dispatch::detached([copy = *router, samples = std::move(samples), language = std::move(language),
                                            words = std::move(words), choice, label = std::move(label),
                                            completion = std::move(completion)] {
            // The result or the error goes straight to the completion from the detached thread.
            completion(copy.transcribe(samples, language, words, choice, label));
        });
    };
}

}  // namespace zeduv
