#pragma once
// Why the local service could not load, download or delete a model.
#include <string>

namespace zeduv {

struct LocalModelError {
    enum class Kind {
        cancelled,         // the load task was cancelled
        downloadFailed,    // the model hub or the download; detail: its description
        loadFailed,        // the recognizer could not be built; detail: its description
        invalidModelName,  // not a catalogue name nor a plain [A-Za-z0-9._-] name; detail: the name
        noModelsFolder,    // the models folder could not be created; detail: folder and reason
        deleteFailed,      // the model folder could not be removed; detail: the file system's reason
    };
    Kind kind = Kind::loadFailed;
    std::string detail;

    static LocalModelError cancelled() { return {Kind::cancelled, "The operation was cancelled"}; }
    bool isCancelled() const { return kind == Kind::cancelled; }

    // The text shown to the user (the state's error message and the alert): the recognizer's
    // or the hub's own description, or a localised text for the service's own failures.
    // Main thread (it reads the localisation tables).
    std::string localizedDescription() const;

    friend bool operator==(const LocalModelError&, const LocalModelError&) = default;
};

}  // namespace zeduv
