/*
 * Converts key states to and from their case names and maps a key-check verdict onto the field's
 * state; fromRawValue searches allCases through rawValue, so each case needs a distinct name.
 */
#include "kit/OnboardingKeyState.h"

namespace kit::OnboardingKeyStates {

std::string_view rawValue(OnboardingKeyState state) {
    switch (state) {
        case OnboardingKeyState::idle: return "idle";
        case OnboardingKeyState::validating: return "validating";
        case OnboardingKeyState::accepted: return "accepted";
        case OnboardingKeyState::rejected: return "rejected";
        case OnboardingKeyState::malformed: return "malformed";
        case OnboardingKeyState::unreachable: return "unreachable";
    }
    // Reached only for a value outside the enumerators, which then reads as idle.
    return "idle";
}

std::optional<OnboardingKeyState> fromRawValue(std::string_view raw) {
    for (auto state : allCases)
        if (rawValue(state) == raw) return state;
    return std::nullopt;
}

OnboardingKeyState fromVerdict(GroqKeyVerdict verdict) {
    switch (verdict) {
        case GroqKeyVerdict::valid: return OnboardingKeyState::accepted;
        case GroqKeyVerdict::rejected: return OnboardingKeyState::rejected;
        case GroqKeyVerdict::malformed: return OnboardingKeyState::malformed;
        case GroqKeyVerdict::unreachable: return OnboardingKeyState::unreachable;
    }
    // A verdict outside the listed values is treated as no usable answer.
    return OnboardingKeyState::unreachable;
}

}  // namespace kit::OnboardingKeyStates
