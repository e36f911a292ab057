#include "Zeduv/Dictation/HotkeyManager.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/desktop/RawKeyMonitor.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zeduv {

namespace core = platform::core;

namespace {
std::uint16_t storedKeyCode(const core::Defaults& defaults) {
    const std::int64_t v = defaults.integer(HotkeyManager::recordingHotkeyKeyCodeKey);
    // Nothing stored, or a value that cannot be a key code: the default key.
    if (v <= 0 || v > 0xFFFF) return ModifierKey::defaultKeyCode;
    return static_cast<std::uint16_t>(v);
}

core::Milliseconds toMilliseconds(double seconds) {
    return core::Milliseconds(static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000.0)));
}

constexpr std::uint32_t commandShift = platform::desktop::modifierSuper | platform::desktop::modifierShift;
}  // namespace

HotkeyManager::HotkeyManager(core::Defaults* defaults, std::unique_ptr<HotkeyBackend> backend)
    : backend_(backend ? std::move(backend) : HotkeyBackend::desktop()),
      self_(std::make_shared<HotkeyManager*>(this)) {
    core::Defaults& d = defaults ? *defaults : core::Defaults::standard();
    selectedModifierKeyCode = storedKeyCode(d);
    longPressDelay = d.doubleValue(longPressDelayKey);
    doubleTapEnabled = d.object(doubleTapHandsFreeEnabledKey).has_value() && d.boolValue(doubleTapHandsFreeEnabledKey);
}

HotkeyManager::~HotkeyManager() {
    self_.reset();
    cleanup();
}

void HotkeyManager::call(const std::function<void()>& callback) {
    if (callback) callback();
}

void HotkeyManager::setup() {
    setupModifierKeyMonitor();
    std::weak_ptr<HotkeyManager*> weak = self_;
    // A combination is grabbed only when something answers it.
    std::string hotKeyNames;
    auto registerIfHandled = [&](const char* key, std::function<void()> HotkeyManager::*callback, const char* what) {
        std::unique_ptr<HotkeyBackend::Token> token;
        if (!(this->*callback)) return token;
        token = backend_->registerHotKey(key, commandShift, [weak, callback] {
            if (auto self = weak.lock()) call((*self)->*callback);
        });
        if (token) hotKeyNames += std::string(", ") + hotKeyLabel(key) + " for " + what;
        return token;
    };
    historyHotKey_ = registerIfHandled("h", &HotkeyManager::onHistoryToggle, "history");
    languageHotKey_ = registerIfHandled("l", &HotkeyManager::onCycleLanguage, "language");
    styleHotKey_ = registerIfHandled("y", &HotkeyManager::onOpenStylePicker, "style");
    const auto key = ModifierKey::find(selectedModifierKeyCode);
    core::Log::event(core::Emoji::success, "Hotkey monitors installed. Press " + (key ? key->name : std::string("Fn/Globe")) +
                                               " to record" + hotKeyNames + ".");
    if (key && !key->isAvailable())
        core::Log::event(core::Emoji::warning, "HotkeyManager: " + key->name +
                                                   " cannot be watched on this desktop; choose another push-to-talk key");
}

std::string HotkeyManager::hotKeyLabel(const std::string& key) {
    return KeyNames::chord({KeyNames::Modifier::super, KeyNames::Modifier::shift}, key);
}

void HotkeyManager::setupModifierKeyMonitor() {
    core::Log::event(core::Emoji::hotkey, "HotkeyManager: installing event monitors");
    std::weak_ptr<HotkeyManager*> weak = self_;
    auto handler = [weak](const ModifierFlagsEvent& e) {
        if (auto self = weak.lock()) (*self)->handleFlagsChanged(e);
    };
    globalMonitor_ = backend_->addGlobalFlagsMonitor(handler);
    otherKeyMonitor_ = backend_->addGlobalKeyDownMonitor([weak] {
        if (auto self = weak.lock()) (*self)->handleOtherKeyDown();
    });
    if (std::getenv("TAVORINK_SKIP_LOCAL_MONITOR")) {
        core::Log::event(core::Emoji::hotkey, "HotkeyManager: SKIPPING local monitor (diagnostic mode)");
        return;
    }
    localMonitor_ = backend_->addLocalFlagsMonitor(handler);
}

void HotkeyManager::cleanup() {
    cancelLongPressTimer();
    cancelDoubleTapTimer();
    tapState_ = TapState::idle;
    keyDownTime_.reset();
    keyHeld_ = false;
    holdIsShortcut_ = false;
    globalMonitor_.reset();
    otherKeyMonitor_.reset();
    localMonitor_.reset();
    historyHotKey_.reset();
    languageHotKey_.reset();
    styleHotKey_.reset();
}

void HotkeyManager::setRecordingState(bool recording) {
    isRecording_ = recording;
    if (recording) {
        activeRecordingKeyCode_ = selectedModifierKeyCode;
        return;
    }
    activeRecordingKeyCode_.reset();
    if (tapState_ != TapState::idle) {
        tapState_ = TapState::idle;
        cancelDoubleTapTimer();
    }
}

void HotkeyManager::handleFlagsChanged(const ModifierFlagsEvent& event) {
    const std::uint16_t watched =
        isRecording_ && activeRecordingKeyCode_ ? *activeRecordingKeyCode_ : selectedModifierKeyCode;
    if (event.keyCode != watched) return;
    const auto key = ModifierKey::find(watched);
    if (!key) return;
    const bool pressed = (event.modifierFlags & key->flag) == key->flag;
    if (pressed && !keyHeld_) holdIsShortcut_ = false;
    keyHeld_ = pressed;
    // The release that ends a shortcut (Right Control + C) is no tap and stops nothing.
    if (!pressed && holdIsShortcut_) {
        holdIsShortcut_ = false;
        cancelLongPressTimer();
        keyDownTime_.reset();
        return;
    }

    if (doubleTapEnabled) {
        switch (tapState_) {
        case TapState::idle:
            if (pressed) {
                if (isRecording_) return;
                keyDownTime_ = Clock::now();
                startLongPressTimer(longPressDelay > 0 ? longPressDelay : 0.5);
            } else {
                cancelLongPressTimer();
                if (isRecording_) {
                    call(onRecordingStop);
                } else if (keyDownTime_) {
                    tapState_ = TapState::waitingForSecondTap;
                    startDoubleTapTimer();
                }
                keyDownTime_.reset();
            }
            return;
        case TapState::waitingForSecondTap:
            if (!pressed) return;
            cancelDoubleTapTimer();
            tapState_ = TapState::handsFree;
            call(onHandsFreeStart);
            return;
        case TapState::handsFree:
            if (!pressed) return;
            tapState_ = TapState::idle;
            call(onHandsFreeStop);
            return;
        }
        return;
    }

    if (pressed) {
        if (isRecording_) return;
        if (longPressDelay > 0) startLongPressTimer(longPressDelay);
        else call(onRecordingStart);
    } else {
        cancelLongPressTimer();
        if (isRecording_) call(onRecordingStop);
    }
}

void HotkeyManager::handleOtherKeyDown() {
    if (!keyHeld_ || holdIsShortcut_ || tapState_ == TapState::handsFree) return;
    holdIsShortcut_ = true;
    cancelLongPressTimer();
    keyDownTime_.reset();
    if (isRecording_) call(onRecordingDiscard);
}

void HotkeyManager::startLongPressTimer(std::optional<double> delay) {
    cancelLongPressTimer();
    core::CancellationToken token;
    longPressTimer_ = token;
    std::weak_ptr<HotkeyManager*> weak = self_;
    core::Dispatch::main().asyncAfter(toMilliseconds(delay.value_or(longPressDelay)), [weak] {
        auto self = weak.lock();
        if (!self) return;
        HotkeyManager& m = **self;
        m.longPressTimer_.reset();
        m.tapState_ = TapState::idle;
        m.keyDownTime_.reset();
        call(m.onRecordingStart);
    }, token);
}

void HotkeyManager::cancelLongPressTimer() {
    if (longPressTimer_) longPressTimer_->cancel();
    longPressTimer_.reset();
}

void HotkeyManager::startDoubleTapTimer() {
    cancelDoubleTapTimer();
    core::CancellationToken token;
    doubleTapTimer_ = token;
    std::weak_ptr<HotkeyManager*> weak = self_;
    core::Dispatch::main().asyncAfter(toMilliseconds(doubleTapWindow), [weak] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->doubleTapTimer_.reset();
        (*self)->tapState_ = TapState::idle;
    }, token);
}

void HotkeyManager::cancelDoubleTapTimer() {
    if (doubleTapTimer_) doubleTapTimer_->cancel();
    doubleTapTimer_.reset();
}

}  // namespace zeduv
