/*
 * Builds the ordered chip list for one history card from a transcription entry and an optional
 * folder badge, and renders any chip as text for debugging. Each named factory sets the kind and
 * only the fields that kind uses, leaving the rest at their defaults, so the defaulted equality
 * compares chips cleanly. resolve calls the factories in a fixed order (engine, transcription
 * warning, AI rewrite, folder), and debugDescription turns any resulting chip back into a readable
 * form.
 */
#include "kit/HistoryCardIndicator.h"

#include <cstdio>

namespace kit {

HistoryCardIndicator HistoryCardIndicator::engineOnDevice(std::string model) {
    HistoryCardIndicator i;
    i.kind = Kind::engineOnDevice;
    i.model = std::move(model);
    return i;
}

HistoryCardIndicator HistoryCardIndicator::engineFallback(std::string model) {
    HistoryCardIndicator i;
    i.kind = Kind::engineFallback;
    i.model = std::move(model);
    return i;
}

HistoryCardIndicator HistoryCardIndicator::aiStyle(std::optional<std::string> style, std::string model) {
    HistoryCardIndicator i;
    i.kind = Kind::aiStyle;
    i.style = std::move(style);
    i.model = std::move(model);
    return i;
}

HistoryCardIndicator HistoryCardIndicator::folder(std::string name, double hue) {
    HistoryCardIndicator i;
    i.kind = Kind::folder;
    i.name = std::move(name);
    i.hue = hue;
    return i;
}

// The default kind of a default-constructed value is engineCloud, so an empty value is already
// this chip, with no model, style, name or hue.
HistoryCardIndicator HistoryCardIndicator::engineCloud() { return {}; }

HistoryCardIndicator HistoryCardIndicator::aiFailed() {
    HistoryCardIndicator i;
    i.kind = Kind::aiFailed;
    return i;
}

HistoryCardIndicator HistoryCardIndicator::incomplete() {
    HistoryCardIndicator i;
    i.kind = Kind::incomplete;
    return i;
}

HistoryCardIndicator HistoryCardIndicator::notTranscribed() {
    HistoryCardIndicator i;
    i.kind = Kind::notTranscribed;
    return i;
}

std::vector<HistoryCardIndicator> HistoryCardIndicator::resolve(const TranscriptionEntry& entry,
                                                                const std::optional<FolderBadge>& folderBadge) {
    std::vector<HistoryCardIndicator> out;
    if (entry.engine && !entry.engine->empty()) {
        // Only the fallback case below takes the parsed model; the local case keeps the whole
        // stored engine string as its model.
        const EngineLabel label = EngineLabel::parse(*entry.engine);
        switch (label.kind) {
            case EngineLabel::Kind::cloud: out.push_back(engineCloud()); break;
            case EngineLabel::Kind::cloudFailedLocal: out.push_back(engineFallback(label.model)); break;
            case EngineLabel::Kind::local: out.push_back(engineOnDevice(*entry.engine)); break;
        }
    }
    // A failed transcription outranks an incomplete one, so a card shows at most one of these two
    // warnings.
    if (entry.transcriptionFailed.value_or(false)) out.push_back(notTranscribed());
    else if (entry.incomplete.value_or(false)) out.push_back(incomplete());
    if (entry.formattingFailed.value_or(false)) {
        out.push_back(aiFailed());
    } else if (entry.formattedByModel) {
        // The model is dereferenced only after the branch has checked that it is present; a style
        // recorded without a model adds no chip at all.
        out.push_back(aiStyle(entry.formattedByStyle, *entry.formattedByModel));
    }
    if (folderBadge) out.push_back(folder(folderBadge->name, folderBadge->hue));
    return out;
}

namespace {
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

std::string HistoryCardIndicator::debugDescription() const {
    switch (kind) {
        case Kind::engineOnDevice: return "engineOnDevice(model: " + quoted(model) + ")";
        case Kind::engineFallback: return "engineFallback(model: " + quoted(model) + ")";
        case Kind::aiStyle:
            return "aiStyle(style: " + (style ? quoted(*style) : std::string("nil")) + ", model: " + quoted(model) + ")";
        case Kind::folder: {
            char hueText[64];
            // One decimal place: a hue of 30 prints as "30.0", and 217.46 prints as "217.5".
            std::snprintf(hueText, sizeof hueText, "%.1f", hue);
            return "folder(name: " + quoted(name) + ", hue: " + hueText + ")";
        }
        case Kind::engineCloud: return "engineCloud";
        case Kind::aiFailed: return "aiFailed";
        case Kind::incomplete: return "incomplete";
        case Kind::notTranscribed: return "notTranscribed";
    }
    // Reached only for a kind value outside the listed enumerators, which then describes as an
    // empty string.
    return {};
}

}  // namespace kit
