/*
 * Turns a card's state into what the card shows, with no widgets involved. control is the single
 * decision that controlTitle and controlEnabled both switch on, so a card's title and its enabled
 * flag always describe the same control. list builds every card's state from what the engine pane
 * knows, and the other functions read only that state and the phase they are given. The texts come
 * from L.
 */
#include "Zeduv/Models/ModelCardState.h"

#include "Zeduv/Foundation/L.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cmath>

namespace zeduv {

// A finite progress is kept unclamped, so a value past 1 stays downloading; wholePercent clamps it
// when shown. A missing value, NaN or infinity becomes preparing.
ModelCardPhase ModelCardPhase::ofLoad(std::optional<double> progress) {
    if (!progress || !std::isfinite(*progress)) return preparing();
    return downloading(*progress);
}

namespace ModelCards {

// Clamped and then truncated: 0.999 gives 99, 1.5 gives 100, -0.2 gives 0, and NaN gives 0.
int wholePercent(double progress) {
    if (!std::isfinite(progress)) return 0;
    return static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100.0);
}

// The phase passed in wins over the tier. For example, downloading at 0.42 with a full size of
// "~290MB" formats the arguments "42" and "~290MB". With no phase, fallback and active have their
// own texts, and an idle card shows its size, suffixed when it is on disk.
std::string metaText(const ModelCardState& state, const ModelCardPhase& phase) {
    switch (phase.kind()) {
        case ModelCardPhase::Kind::downloading:
            return formatText(L("model.downloadingMeta"), {std::to_string(wholePercent(phase.progress())), state.fullSize});
        case ModelCardPhase::Kind::preparing: return L("model.preparingMeta");
        case ModelCardPhase::Kind::none: break;
    }
    switch (state.tier) {
        case ModelRowTier::fallback: return L("engine.fallback.standby");
        case ModelRowTier::active: return state.sizeText + " \u00b7 " + L("model.activeMeta");
        case ModelRowTier::idle: break;
    }
    return state.isDownloaded ? state.sizeText + " " + L("model.onDisk") : state.sizeText;
}

// The tier is checked before the phase, so an active or fallback card keeps its badge or size
// label even while a load runs. A download offers cancel when the service holds a recognizer, stop
// otherwise.
Control control(const ModelCardState& state) {
    if (state.tier == ModelRowTier::active) return Control::activeBadge;
    if (state.tier == ModelRowTier::fallback) return Control::sizeLabel;
    switch (state.phase.kind()) {
        case ModelCardPhase::Kind::preparing: return Control::loadingButton;
        case ModelCardPhase::Kind::downloading: return state.canCancel ? Control::cancelButton : Control::stopButton;
        case ModelCardPhase::Kind::none: break;
    }
    if (state.isDownloaded) return Control::deleteButton;
    return state.isRecommended ? Control::cometDownload : Control::downloadButton;
}

std::string controlTitle(const ModelCardState& state) {
    switch (control(state)) {
        case Control::activeBadge: return platform::core::Text::uppercased(L("model.active"));
        case Control::sizeLabel: return state.sizeText;
        case Control::loadingButton: return L("model.loading");
        case Control::deleteButton: return L("model.delete");
        case Control::downloadButton:
        case Control::cometDownload: return L("model.download");
        case Control::cancelButton: return L("model.cancel");
        case Control::stopButton: return L("model.stop");
    }
    return {};
}

// A loading button is always off; cancel and stop stay on even on a disabled card.
bool controlEnabled(const ModelCardState& state) {
    switch (control(state)) {
        case Control::cancelButton:
        case Control::stopButton: return true;
        case Control::loadingButton: return false;
        case Control::deleteButton:
        case Control::downloadButton:
        case Control::cometDownload: return !state.isDisabled;
        case Control::activeBadge:
        case Control::sizeLabel: return true;
    }
    return true;
}

// Recommended shows only on an idle card, so the active card never carries it.
Badge badge(const ModelCardState& state) {
    if (state.tier == ModelRowTier::fallback) return Badge::fallback;
    if (state.tier == ModelRowTier::idle && state.isRecommended) return Badge::recommended;
    return Badge::none;
}

std::string badgeText(Badge badge) {
    switch (badge) {
        case Badge::fallback: return platform::core::Text::uppercased(L("engine.fallback.badge"));
        case Badge::recommended: return platform::core::Text::uppercased(L("model.recommended"));
        case Badge::none: break;
    }
    return {};
}

MetaColor metaColor(const ModelCardState& state) {
    if (state.tier == ModelRowTier::fallback) return MetaColor::fallback;
    if (state.tier == ModelRowTier::idle && !state.phase.isLoading()) return MetaColor::tertiary;
    return MetaColor::accentSoft;
}

bool reactsToPointer(const ModelCardState& state) {
    return !state.isDisabled && state.tier != ModelRowTier::active && !state.phase.isLoading();
}

// Retired models are appended only when they are on disk, which needs both a service and an
// isDownloaded callback.
std::vector<ListedCard> list(const ListInputs& in) {
    std::vector<kit::ModelInfo> rows = kit::ModelInfo::all();
    if (in.hasService && in.isDownloaded) {
        for (const auto& row : kit::ModelInfo::retired())
            if (in.isDownloaded(row.name)) rows.push_back(row);
    }
    // A model counts as loaded only while a recognizer exists and the service is not loading; this
    // matters only when the cloud is not active.
    const std::optional<std::string> loaded =
        in.hasRecognizer && !in.serviceLoading ? std::optional<std::string>(in.currentModel) : std::nullopt;

    std::vector<ListedCard> out;
    for (const auto& row : rows) {
        ModelCardState s;
        s.title = row.displayName;
        s.fullSize = in.downloadSize ? in.downloadSize(row.name) : row.size;
        // False unless there is both a service and a callback.
        s.isDownloaded = in.hasService && in.isDownloaded && in.isDownloaded(row.name);
        // Only a model on disk can stand by for the cloud: any other one offers its download.
        if (in.cloudActive)
            s.tier = row.name == in.currentModel && s.isDownloaded ? ModelRowTier::fallback : ModelRowTier::idle;
        else s.tier = loaded && row.name == *loaded ? ModelRowTier::active : ModelRowTier::idle;
        // Only the model named as downloading gets a load phase; every other card has none.
        const bool tracked = in.downloadingModel && *in.downloadingModel == row.name;
        s.phase = tracked ? ModelCardPhase::ofLoad(in.downloadProgress) : ModelCardPhase::none();
        // The catalogue size is replaced by the size on disk only for a downloaded model that is
        // not loading.
        s.sizeText = s.fullSize;
        if (!tracked && s.isDownloaded && in.diskSize) {
            if (auto size = in.diskSize(row.name)) s.sizeText = *size;
        }
        s.isRecommended = row.name == in.recommendedName;
        // While the service loads, every card except the active one is disabled.
        s.isDisabled = in.serviceLoading && s.tier != ModelRowTier::active;
        s.canCancel = in.hasRecognizer;
        out.push_back({row.name, std::move(s)});
    }
    return out;
}

}  // namespace ModelCards

}  // namespace zeduv
