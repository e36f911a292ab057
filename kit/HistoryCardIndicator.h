#pragma once
// The chips of a history card's meta row: which engine produced the text, which AI style
// rewrote it (or that the rewrite failed), that part of the recording was lost, and the
// entry's folder. A plain value with equality.
#include "kit/TranscriptionEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

// The folder chip a card shows: the folder's name and hue in degrees.
struct FolderBadge {
    std::string name;
    double hue = 0;
    friend bool operator==(const FolderBadge&, const FolderBadge&) = default;
};

struct HistoryCardIndicator {
    enum class Kind { engineOnDevice, engineFallback, aiStyle, folder, engineCloud, aiFailed, incomplete, notTranscribed };

    Kind kind = Kind::engineCloud;
    std::string model;                // engineOnDevice, engineFallback, aiStyle
    std::optional<std::string> style;  // aiStyle
    std::string name;                 // folder
    double hue = 0;                   // folder

    static HistoryCardIndicator engineOnDevice(std::string model);
    static HistoryCardIndicator engineFallback(std::string model);
    static HistoryCardIndicator aiStyle(std::optional<std::string> style, std::string model);
    static HistoryCardIndicator folder(std::string name, double hue);
    static HistoryCardIndicator engineCloud();
    static HistoryCardIndicator aiFailed();
    static HistoryCardIndicator incomplete();
    static HistoryCardIndicator notTranscribed();

    // In order: the engine (none for an absent or empty engine), the warning of a recording
    // not transcribed at all or else of an incomplete one, the AI rewrite (a failure wins
    // over a model; a style without a model gives nothing), the folder.
    static std::vector<HistoryCardIndicator> resolve(const TranscriptionEntry& entry,
                                                     const std::optional<FolderBadge>& folderBadge);

    // The engine chips that give way first when the row is narrow.
    bool isPlainEngine() const { return kind == Kind::engineOnDevice || kind == Kind::engineCloud; }
    // engineOnDevice(model: "base"), aiStyle(style: nil, model: "m"), folder(name: "W", hue: 30.0) …
    std::string debugDescription() const;

    friend bool operator==(const HistoryCardIndicator&, const HistoryCardIndicator&) = default;
};

}  // namespace kit
