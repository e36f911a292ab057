// The renderer's fixed "now": an ISO date means noon of that day, a date and time that
// moment, both in local time; anything else is no date.
#include "Zeduv/DesignReview/DesignQASession.h"

#include <QDateTime>

#include <gtest/gtest.h>

using zeduv::DesignQASession;

namespace {
std::optional<QDateTime> parsed(const std::string& text) {
    auto t = DesignQASession::parseNow(text);
    if (!t) return std::nullopt;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}
}  // namespace

TEST(RenderNow, IsoDatesAndTimesInLocalTime) {
    EXPECT_EQ(parsed("2025-03-02"), QDateTime(QDate(2025, 3, 2), QTime(12, 0), Qt::LocalTime));
    EXPECT_EQ(parsed(" 2025-03-02T08:30 "), QDateTime(QDate(2025, 3, 2), QTime(8, 30), Qt::LocalTime));
    EXPECT_EQ(parsed("2025-03-02T08:30:15"), QDateTime(QDate(2025, 3, 2), QTime(8, 30, 15), Qt::LocalTime));
    for (const char* bad : {"", "yesterday", "2025-13-40", "15.01.2025", "2025-03-02T25:00"}) EXPECT_FALSE(parsed(bad)) << bad;
    const auto fallback = DesignQASession::defaultNow();
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::milliseconds>(fallback.time_since_epoch()).count(), Qt::LocalTime),
              QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime));
}
