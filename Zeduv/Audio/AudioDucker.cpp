#include "Zeduv/Audio/AudioDucker.h"

#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <cmath>

namespace zeduv {

namespace core = platform::core;

namespace {

std::shared_ptr<platform::audio::OutputVolume> systemVolume() {
    // One connection to the sound server for the process.
    static std::shared_ptr<platform::audio::OutputVolume> shared = platform::audio::makeSystemOutputVolume();
    return shared;
}

// The held volume as a float's bits, plus one bit for "held"; any thread may read it.
std::atomic<std::uint64_t> processHeldVolume{0};
constexpr std::uint64_t heldBit = 1ull << 32;

void publishHeld(std::optional<float> volume) {
    if (!volume) {
        processHeldVolume.store(0);
        return;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &*volume, sizeof bits);
    processHeldVolume.store(heldBit | bits);
}

constexpr auto tickInterval = std::chrono::duration<double>(AudioDucker::fadeDuration / AudioDucker::fadeSteps);

}  // namespace

AudioDucker::AudioDucker(std::shared_ptr<platform::audio::OutputVolume> volume, core::Defaults* defaults)
    : volume_(volume ? std::move(volume) : systemVolume()),
      defaults_(defaults ? *defaults : core::Defaults::standard()),
      recordWriter_(std::make_unique<core::SerialExecutor>()) {
    defaults_.registerDefaults({{enabledKey, true}, {levelKey, defaultLevel}});
    recoverFromEarlierRun();
}

AudioDucker::~AudioDucker() {
    restoreImmediately();
    flushRecord();
    publishHeld(std::nullopt);
}

void AudioDucker::flushRecord() {
    recordWriter_->sync([] {});
}

std::optional<float> AudioDucker::heldVolumeOfProcess() {
    const std::uint64_t v = processHeldVolume.load();
    if (!(v & heldBit)) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(v);
    float volume = 0;
    std::memcpy(&volume, &bits, sizeof volume);
    return volume;
}

void AudioDucker::writeRecord(std::optional<float> original, std::optional<float> loweredTo) {
    std::map<std::string, std::optional<core::DefaultsValue>> changes;
    changes[heldVolumeKey] = original ? std::optional<core::DefaultsValue>(static_cast<double>(*original)) : std::nullopt;
    changes[heldLevelKey] = loweredTo ? std::optional<core::DefaultsValue>(static_cast<double>(*loweredTo)) : std::nullopt;
    core::Defaults* defaults = &defaults_;
    // In order, one write each, off the main thread.
    recordWriter_->async([defaults, changes] { defaults->update(changes); });
}

bool AudioDucker::enabled() const { return defaults_.boolValue(enabledKey); }

float AudioDucker::duckLevel() const {
    if (!defaults_.object(levelKey)) return static_cast<float>(defaultLevel);
    return static_cast<float>(defaults_.doubleValue(levelKey));
}

std::optional<float> AudioDucker::getSystemVolume() { return volume_->read(); }

bool AudioDucker::setSystemVolume(float volume) {
    float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    return volume_->write(v);
}

void AudioDucker::duck() {
    if (!enabled()) return;
    stopFade();
    std::optional<float> current = getSystemVolume();
    if (!current) {
        if (!saidNoServer_) core::Log::event(core::Emoji::warning, "Output ducking is off: no PulseAudio server");
        saidNoServer_ = true;
        return;
    }
    const float level = duckLevel();
    // A volume already held (ducked, or a restore still fading) is the one to come back to:
    // what the system shows now is a lowered volume.
    if (!originalVolume_) hold(*current, std::min(*current, level));
    if (*current > level) fade(*current, level, false);
}

void AudioDucker::restore() {
    stopFade();
    if (!originalVolume_) return;
    std::optional<float> current = getSystemVolume();
    if (!current) return;  // held for a later restore
    fade(*current, *originalVolume_, true);
}

void AudioDucker::restoreImmediately() {
    stopFade();
    if (!originalVolume_) return;
    float original = *originalVolume_;
    // Unwritten (no server now), the volume stays held for the next restore, and in the
    // settings store for the next start.
    if (setSystemVolume(original)) release();
}

void AudioDucker::fade(float from, float to, bool releaseAtEnd) {
    core::CancellationToken token;
    fadeToken_ = token;
    fadeStart_ = std::chrono::steady_clock::now();
    tick(0, from, to, releaseAtEnd, token);
}

// Schedules step counter+1 at its place on the fade's clock (every 1/60 s).
void AudioDucker::tick(int counter, float from, float to, bool releaseAtEnd, core::CancellationToken token) {
    auto due = fadeStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(tickInterval * (counter + 1));
    auto delay = std::chrono::duration_cast<core::Milliseconds>(due - std::chrono::steady_clock::now());
    core::Dispatch::main().asyncAfter(
        std::max(delay, core::Milliseconds(0)),
        [this, counter, from, to, releaseAtEnd, token] {
            // A stopped fade (or a ducker that is gone) applies nothing more.
            if (token.isCancelled()) return;
            const int next = counter + 1;
            if (next >= fadeSteps) {
                fadeToken_.reset();
                // A restore that could not be written keeps the volume held for the next one.
                if (setSystemVolume(to) && releaseAtEnd) release();
                return;
            }
            const float step = (to - from) / static_cast<float>(fadeSteps);
            if (!setSystemVolume(from + step * static_cast<float>(next))) {
                // The server went away or stopped answering: no more steps that each wait
                // for it. A held volume stays held.
                stopFade();
                return;
            }
            tick(next, from, to, releaseAtEnd, token);
        },
        token);
}

void AudioDucker::stopFade() {
    if (!fadeToken_) return;
    fadeToken_->cancel();
    fadeToken_.reset();
}

void AudioDucker::hold(float original, float loweredTo) {
    originalVolume_ = original;
    publishHeld(original);
    writeRecord(original, loweredTo);
}

void AudioDucker::release() {
    originalVolume_.reset();
    publishHeld(std::nullopt);
    writeRecord(std::nullopt, std::nullopt);
}

void AudioDucker::recoverFromEarlierRun() {
    if (!defaults_.hasStoredValue(heldVolumeKey)) return;
    std::optional<float> current = getSystemVolume();
    if (!current) return;  // no server now: try again at the next start
    const double held = defaults_.doubleValue(heldVolumeKey);
    const double loweredTo = defaults_.doubleValue(heldLevelKey);
    // Only a volume still where ducking left it is put back; one the user moved is theirs.
    if (std::fabs(*current - loweredTo) < 0.01) {
        setSystemVolume(static_cast<float>(held));
        core::Log::event(core::Emoji::info, "Output volume put back after an unfinished recording");
    }
    writeRecord(std::nullopt, std::nullopt);
}

}  // namespace zeduv
