/*
 * Defines the eight lifecycle states of a model set, a fixed list of them in declaration order,
 * their display names, and a test for the states of an operation in progress.
 */
#pragma once
// Life-cycle states of a recognizer's models. The even cases are operations in progress.
#include <array>
#include <string_view>

namespace ostrelcore {

enum class ModelState {
    unloading,
    unloaded,
    loading,
    loaded,
    prewarming,
    prewarmed,
    downloading,
    downloaded,
};

inline constexpr std::array<ModelState, 8> allModelStates{
    ModelState::unloading, ModelState::unloaded, ModelState::loading,     ModelState::loaded,
    ModelState::prewarming, ModelState::prewarmed, ModelState::downloading, ModelState::downloaded,
};

// "Unloading", "Unloaded", "Loading", "Loaded", "Specializing", "Specialized",
// "Downloading", "Downloaded".
constexpr std::string_view description(ModelState state) {
    switch (state) {
        case ModelState::unloading: return "Unloading";
        case ModelState::unloaded: return "Unloaded";
        case ModelState::loading: return "Loading";
        case ModelState::loaded: return "Loaded";
        // The prewarming states are shown as "Specializing" and "Specialized".
        case ModelState::prewarming: return "Specializing";
        case ModelState::prewarmed: return "Specialized";
        case ModelState::downloading: return "Downloading";
        case ModelState::downloaded: return "Downloaded";
    }
    // Reached only for a value outside the eight enumerators.
    return "";
}

constexpr bool isBusy(ModelState state) {
    // The test relies on declaration order: unloading 0, loading 2, prewarming 4 and downloading 6
    // are busy, while loaded 3 is not.
    return static_cast<int>(state) % 2 == 0;
}

}  // namespace ostrelcore
