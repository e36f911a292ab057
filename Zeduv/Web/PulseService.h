#pragma once
// The usage ping: keeps the day's tally, the installation id and the on/off switch in the
// user-defaults store, and posts the running totals of the current UTC day to the endpoint
// the setting "pulseEndpoint" names. Without an endpoint nothing is ever sent; the counting
// stays local.
//
// Main thread, except the network exchange, which runs on a thread of its own. `lock()`
// guards the sending flag, the creation of the installation id and the delegate's
// read-count-write of the tally.
#include "kit/PulseTally.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Http.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class PulseService {
public:
    // The most of an answer to the ping that is taken in (it is not read).
    static constexpr std::uint64_t maxAnswerBytes = 16 * 1024;
    using Date = kit::PulseTally::Date;
    using Clock = std::function<Date()>;

    static constexpr const char* enabledKey = "pulseEnabled";
    static constexpr const char* installIDKey = "pulseInstallID";
    static constexpr const char* tallyKey = "pulseTally";
    static constexpr const char* endpointKey = "pulseEndpoint";
    // The whole exchange, connecting included, so that the sending flag always clears.
    static constexpr std::chrono::seconds timeout{60};

    // `now` absent: the system clock.
    // `defaults` null: Defaults::standard() at each use.
    PulseService(platform::core::Defaults* defaults, std::string version, Clock now = {});
    // Cancels a ping in flight and waits for its thread.
    ~PulseService();
    PulseService(const PulseService&) = delete;
    PulseService& operator=(const PulseService&) = delete;

    // "pulseEnabled" when stored, else true.
    bool isEnabled() const;
    // Stores the choice under "pulseEnabled" in the service's store.
    void setEnabled(bool enabled);
    // The stored id, else a new lower-case random UUID, stored before it is returned.
    std::string installID();
    // "appInterfaceLanguage" unless empty or "system", else the language the interface
    // takes for "system"; as a canonical tag ("pt-BR").
    std::string interfaceLocale() const;
    // Today's tally: the stored one when it decodes and belongs to today's UTC day, else
    // zero counts for today. Reading never writes.
    kit::PulseTally tally() const;
    void setTally(const kit::PulseTally& tally);
    // One more dictation, under the lock.
    void countDictation(bool cloud, bool styled);
    // The address pings go to: "pulseEndpoint" with "/pulse" appended to its path, when it
    // is https, or http to this machine (127.0.0.0/8, ::1, localhost); else none.
    std::optional<std::string> endpoint() const;

    // Starts one ping unless switched off, without an endpoint, for a version that does not
    // start with a digit, or while one is in flight. Never fails; the answer is ignored.
    void sendIfDue();

    std::mutex& lock() { return lock_; }
    Date now() const { return now_(); }
    bool isSending() const;
    // Waits for the ping in flight, if any (tests, shutdown).
    void waitForSend();
    const platform::core::HttpSession& session() const { return *session_; }

    // "pt_br" -> "pt-BR", "zh-hans-cn" -> "zh-Hans-CN", "EN" -> "en"; encoding and modifier
    // suffixes (".UTF-8", "@euro") dropped.
    static std::string canonicalLanguageTag(const std::string& code);

private:
    platform::core::Defaults* defaults_;  // null: the standard store at each use
    platform::core::Defaults& defaults() const;
    std::string version_;
    Clock now_;
    std::unique_ptr<platform::core::HttpSession> session_;
    mutable std::mutex lock_;
    bool isSending_ = false;
    std::thread worker_;
    platform::core::CancellationToken cancel_;
};

}  // namespace zeduv
