#pragma once
// The coordinator's transcribe road through the engine router: the engine choice (cloud
// exactly while the cloud is active) and the local model's label are read on the main
// thread when the dictation asks; the router itself runs on a thread of its own and its
// answer goes to the completion from there.
#include "Zeduv/Dictation/RecordingCoordinator.h"
#include "kit/TranscriptionRouter.h"

#include <functional>
#include <memory>
#include <string>

namespace zeduv {

RecordingCoordinator::Transcribe makeRouterTranscribe(std::shared_ptr<const kit::TranscriptionRouter> router,
                                                      std::function<bool()> isCloudActive,
                                                      std::function<std::string()> modelLabel);

}  // namespace zeduv
