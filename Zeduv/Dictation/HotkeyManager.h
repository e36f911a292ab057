#pragma once
// The push-to-talk key and the three global hot keys. Holding the chosen modifier key
// records while it stays down; with the hands-free option a quick double tap starts a
// recording that runs until the key is pressed again. The manager only calls its
// callbacks; the application delegate connects them and reports the recording state back
// through setRecordingState. Main thread only.
#include "Zeduv/Dictation/HotkeyBackend.h"
#include "platform/core/CancellationToken.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class HotkeyManager {
public:
    enum class TapState { idle, waitingForSecondTap, handsFree };

    // Reads "recordingHotkeyKeyCode", "longPressDelay" and "doubleTapHandsFreeEnabled";
    // installs nothing. Defaults: Defaults::standard(); backend: the X11 desktop.
    explicit HotkeyManager(platform::core::Defaults* defaults = nullptr, std::unique_ptr<HotkeyBackend> backend = nullptr);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Installs the key monitors, then each of Super+Shift+H, Super+Shift+L and Super+Shift+Y
    // whose callback is set (a grabbed combination is taken from every other program).
    void setup();
    // Cancels both timers, removes the monitors and unregisters the hot keys.
    void cleanup();
    void setRecordingState(bool recording);
    // One modifier-flag event (the monitors call it; tests too).
    void handleFlagsChanged(const ModifierFlagsEvent& event);
    // A key that is no modifier went down. While the push-to-talk key is held this makes
    // the press a shortcut (Right Control + C): a recording it started is discarded, a
    // pending hold does not start one.
    void handleOtherKeyDown();

    // Callbacks, each called with no arguments on the main thread; an empty one is skipped.
    std::function<void()> onRecordingStart;
    std::function<void()> onRecordingStop;
    std::function<void()> onHistoryToggle;    // Super+Shift+H
    std::function<void()> onCycleLanguage;    // Super+Shift+L
    std::function<void()> onOpenStylePicker;  // Super+Shift+Y
    std::function<void()> onHandsFreeStart;
    std::function<void()> onHandsFreeStop;
    // The held key turned out to be part of a shortcut: end the recording silently.
    std::function<void()> onRecordingDiscard;

    // Settings the Recording pane writes (with the matching setting); read at the next event.
    std::uint16_t selectedModifierKeyCode;
    double longPressDelay;  // seconds
    bool doubleTapEnabled;
    double doubleTapWindow = 0.5;  // seconds

    bool isRecording() const { return isRecording_; }
    TapState tapState() const { return tapState_; }
    std::optional<std::uint16_t> activeRecordingKeyCode() const { return activeRecordingKeyCode_; }
    bool hasGlobalMonitor() const { return globalMonitor_ != nullptr; }
    bool hasLocalMonitor() const { return localMonitor_ != nullptr; }

    static constexpr const char* recordingHotkeyKeyCodeKey = "recordingHotkeyKeyCode";
    static constexpr const char* longPressDelayKey = "longPressDelay";
    static constexpr const char* doubleTapHandsFreeEnabledKey = "doubleTapHandsFreeEnabled";

    // How a hot key is named on the console and in texts: "Super+Shift+H".
    static std::string hotKeyLabel(const std::string& key);

private:
    using Clock = std::chrono::steady_clock;
    void setupModifierKeyMonitor();
    void startLongPressTimer(std::optional<double> delay = std::nullopt);
    void cancelLongPressTimer();
    void startDoubleTapTimer();
    void cancelDoubleTapTimer();
    static void call(const std::function<void()>& callback);

    std::unique_ptr<HotkeyBackend> backend_;
    std::unique_ptr<HotkeyBackend::Token> globalMonitor_;
    std::unique_ptr<HotkeyBackend::Token> otherKeyMonitor_;
    std::unique_ptr<HotkeyBackend::Token> localMonitor_;
    std::unique_ptr<HotkeyBackend::Token> historyHotKey_;
    std::unique_ptr<HotkeyBackend::Token> languageHotKey_;
    std::unique_ptr<HotkeyBackend::Token> styleHotKey_;
    bool isRecording_ = false;
    std::optional<std::uint16_t> activeRecordingKeyCode_;
    TapState tapState_ = TapState::idle;
    std::optional<Clock::time_point> keyDownTime_;
    bool keyHeld_ = false;          // the push-to-talk key is down
    bool holdIsShortcut_ = false;   // another key went down during this hold
    std::optional<platform::core::CancellationToken> doubleTapTimer_;
    std::optional<platform::core::CancellationToken> longPressTimer_;
    // Handlers and timers hold the manager through this, weakly.
    std::shared_ptr<HotkeyManager*> self_;
};

}  // namespace zeduv
