#pragma once
// The state of the cloud-key field of the onboarding key step: empty, a check running, or what
// the last check concluded. Only a running check locks the field; the user may always go on
// or skip. Pure; any thread.
#include "kit/GroqKeyVerdict.h"

#include <array>
#include <optional>
#include <string_view>

namespace kit {

enum class OnboardingKeyState {
    idle,         // the field holds nothing but white space
    validating,   // a key check is running
    accepted,     // the service accepted the key (or a key was already stored)
    rejected,     // the service refused the key
    malformed,    // not shaped like a key; nothing was sent
    unreachable,  // the check got no usable answer
};

namespace OnboardingKeyStates {
// Every case in declaration order.
inline constexpr std::array<OnboardingKeyState, 6> allCases = {
    OnboardingKeyState::idle,     OnboardingKeyState::validating, OnboardingKeyState::accepted,
    OnboardingKeyState::rejected, OnboardingKeyState::malformed,  OnboardingKeyState::unreachable,
};

// The case's name: "idle", "validating", ...
std::string_view rawValue(OnboardingKeyState state);
// The case of exactly that name (case-sensitive); none for any other text.
std::optional<OnboardingKeyState> fromRawValue(std::string_view raw);
// valid → accepted, and each other verdict to the state of its name.
OnboardingKeyState fromVerdict(GroqKeyVerdict verdict);

constexpr bool offersSkip(OnboardingKeyState) { return true; }
constexpr bool allowsContinue(OnboardingKeyState) { return true; }
constexpr bool locksField(OnboardingKeyState state) { return state == OnboardingKeyState::validating; }
}  // namespace OnboardingKeyStates

}  // namespace kit
