/*
 * Collects a dictation's side timings under one mutex so any thread can report and one caller can
 * read them together; reset starts a dictation, and markKeyUp switches where session time is
 * added.
 */
#include "kit/DictationProbe.h"

namespace kit {

void DictationProbe::reset() {
    std::lock_guard guard(lock_);
    values_ = {};
    keyIsUp_ = false;
}

void DictationProbe::markKeyUp() {
    std::lock_guard guard(lock_);
    keyIsUp_ = true;
}

void DictationProbe::noteMic(double ms) {
    std::lock_guard guard(lock_);
    values_.micMs = ms;
}

void DictationProbe::noteVAD(double ms) {
    std::lock_guard guard(lock_);
    values_.vadMs = ms;
}

void DictationProbe::noteSession(double ms) {
    std::lock_guard guard(lock_);
    auto& slot = keyIsUp_ ? values_.sessionBlockingMs : values_.sessionWarmMs;
    // Each call adds to the slot, starting from 0 while it is still absent.
    slot = slot.value_or(0.0) + ms;
}

void DictationProbe::noteProvider(std::optional<std::string> provider) {
    std::lock_guard guard(lock_);
    values_.provider = std::move(provider);
}

DictationProbe::Snapshot DictationProbe::snapshot() const {
    std::lock_guard guard(lock_);
    return values_;
}

}  // namespace kit
