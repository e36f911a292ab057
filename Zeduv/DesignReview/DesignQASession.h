#pragma once
// Everything a design-review run sets up around the views it draws, so that it reads and
// changes nothing of the user's and the same build, fonts and locale give the same bytes:
// settings in an in-memory store (no user file is opened), the keyring in process memory
// and empty (no session bus), permissions answered "granted" by a backend of its own, time
// standing still until a picture is taken, a fixed "now" (ZEDUV_RENDER_NOW as an ISO date,
// else 2025-01-15 12:00 local time), and the styles services over a temporary folder seeded
// with sample styles. One session per process, for the whole run. Main thread.
#include "Zeduv/DesignReview/DesignQAClock.h"
#include "Zeduv/DesignReview/DesignQAGallery.h"
#include "kit/HistoryDate.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class PermissionBackend;

class DesignQASession {
public:
    static constexpr const char* nowVariable = "ZEDUV_RENDER_NOW";

    DesignQASession();
    ~DesignQASession();
    DesignQASession(const DesignQASession&) = delete;
    DesignQASession& operator=(const DesignQASession&) = delete;

    // The session of this run; there is always one while a target renders.
    static DesignQASession& current();

    DesignQAGallery& gallery() { return gallery_; }
    DesignQAClock& clock() { return *clock_; }
    // The fixed "now" of every relative time drawn.
    kit::HistoryDate::TimePoint now() const { return now_; }
    // "now" from an ISO date ("2025-01-15") or date and time ("2025-01-15T08:30"), local
    // time; a date alone means 12:00. None for any other text.
    static std::optional<kit::HistoryDate::TimePoint> parseNow(const std::string& text);
    static kit::HistoryDate::TimePoint defaultNow();

    // A folder of its own holding a styles file with the sample custom styles; none when the
    // temporary folder could not be made or written (then the styles pictures have none).
    std::optional<std::filesystem::path> stylesFolder() const { return stylesFolder_; }
    // The audio file the sample history cards name: inside the gallery, never created.
    std::filesystem::path placeholderAudio() const;

private:
    void seedStyles();

    std::unique_ptr<DesignQAClock> clock_;
    DesignQAGallery gallery_;
    kit::HistoryDate::TimePoint now_;
    std::unique_ptr<PermissionBackend> permissions_;
    QTemporaryDir temporary_;
    std::optional<std::filesystem::path> stylesFolder_;
};

}  // namespace zeduv
