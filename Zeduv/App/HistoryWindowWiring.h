#pragma once
// Hooks the history strip to the application: Super+Shift+H and a right click on the tray
// icon toggle it. The strip is made on first use and kept while the hooks live; before every
// showing it gets the application's engines, style service, replacement rules, vocabulary
// and transcription language.
#include "kit/TranscriptionRouter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeduv {

class App;
class HistoryWindowController;

void wireHistoryWindow(App& app);
// What the strip takes from the application, given afresh before every showing: services,
// vocabulary, the transcription road, and the language of the application's language store.
void supplyHistoryWindow(HistoryWindowController& strip, App& app);

// The strip's transcription road: the engine router with the cloud choice exactly while
// `isCloudActive` says so (asked on the main thread at the call) and the given label as the
// local model's name, run on a thread of its own. Back on the main queue, a cloud-key alert
// that the run left pending is taken and shown first (`takePendingAlert`), then the completion
// runs. Without a router the answer is an empty local transcript.
// The shape of HistoryWindowController::Transcribe.
using HistoryTranscribe = std::function<void(std::vector<float>, std::string, std::vector<std::string>, std::string,
                                             std::function<void(kit::TranscriptionRouter::Result)>)>;
HistoryTranscribe makeHistoryTranscribe(std::weak_ptr<const kit::TranscriptionRouter> router,
                                        std::function<bool()> isCloudActive,
                                        std::function<std::function<void()>()> takePendingAlert);

}  // namespace zeduv
