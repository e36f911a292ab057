#pragma once
// What a model card shows, without widgets: the card's tier, the phase of its model's load,
// the state it is built from, the meta line, the control on the right, the badge beside the
// title and the list of cards the engine pane derives from the local service. Main thread
// (the texts go through L).
#include "kit/ModelInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

// active: the local engine is in use and this is its loaded model; fallback: the cloud engine
// is in use and this model, on disk, stands by; idle: any other model.
enum class ModelRowTier { active, fallback, idle };

class ModelCardPhase {
public:
    enum class Kind { downloading, preparing, none };
    static ModelCardPhase downloading(double progress) { return ModelCardPhase(Kind::downloading, progress); }
    static ModelCardPhase preparing() { return ModelCardPhase(Kind::preparing, 0); }
    static ModelCardPhase none() { return ModelCardPhase(Kind::none, 0); }
    // A load's phase from its reported progress: none or a value that is not a finite number
    // (an unknown download size) is preparing.
    static ModelCardPhase ofLoad(std::optional<double> progress);

    Kind kind() const { return kind_; }
    double progress() const { return progress_; }
    bool isLoading() const { return kind_ != Kind::none; }
    friend bool operator==(const ModelCardPhase&, const ModelCardPhase&) = default;

private:
    ModelCardPhase(Kind kind, double progress) : kind_(kind), progress_(progress) {}
    Kind kind_;
    double progress_;
};

struct ModelCardState {
    std::string title;     // the display name
    std::string sizeText;  // the catalogue size, or the size on disk of a downloaded model
    std::string fullSize;  // the catalogue size (download progress text)
    ModelRowTier tier = ModelRowTier::idle;
    bool isDownloaded = false;
    ModelCardPhase phase = ModelCardPhase::none();
    bool isRecommended = false;
    bool isDisabled = false;  // no clicks, button off (except a cancel or stop button)
    bool canCancel = false;   // the service holds a loaded model: "Cancel" rather than "Stop"
    friend bool operator==(const ModelCardState&, const ModelCardState&) = default;
};

namespace ModelCards {

// The whole percent of a progress fraction, truncated toward zero, within 0...100.
int wholePercent(double progress);

// The meta line for a phase, with the card's other fields.
std::string metaText(const ModelCardState& state, const ModelCardPhase& phase);

enum class Control {
    activeBadge,     // "ACTIVE" badge
    sizeLabel,       // the size as plain text (fallback tier)
    loadingButton,   // disabled "Loading…"
    deleteButton,    // destructive
    downloadButton,  // secondary
    cometDownload,   // the recommended model's download
    cancelButton,    // a download while a model is loaded
    stopButton,      // a download while none is
};
Control control(const ModelCardState& state);
// The control's title (empty for the size label, whose text is sizeText).
std::string controlTitle(const ModelCardState& state);
// Whether the control is enabled: cancel and stop always; delete and download unless disabled.
bool controlEnabled(const ModelCardState& state);

enum class Badge { none, fallback, recommended };
Badge badge(const ModelCardState& state);
std::string badgeText(Badge badge);  // upper-cased

enum class MetaColor { fallback, tertiary, accentSoft };
MetaColor metaColor(const ModelCardState& state);

// The card reacts to the pointer: not disabled, not active, no load running.
bool reactsToPointer(const ModelCardState& state);

// What the engine pane knows when it lists the models.
struct ListInputs {
    bool hasService = false;
    std::string currentModel;
    bool serviceLoading = false;
    bool hasRecognizer = false;
    bool cloudActive = false;
    std::optional<std::string> downloadingModel;
    std::optional<double> downloadProgress;
    std::string recommendedName;
    std::function<bool(const std::string&)> isDownloaded;                      // false without a service
    std::function<std::optional<std::string>(const std::string&)> diskSize;   // formatted size on disk
    std::function<std::string(const std::string&)> downloadSize;              // what a download fetches; else the catalogue's
};

struct ListedCard {
    std::string name;
    ModelCardState state;
};

// The offered models, then each retired one that is on disk (none without a service), each
// with the state of its card.
std::vector<ListedCard> list(const ListInputs& inputs);

}  // namespace ModelCards

}  // namespace zeduv
