// Without an accessibility bus the caret reads give up at once instead of failing hard.
#include <gtest/gtest.h>

#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Permissions.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

using namespace platform::desktop;

namespace {

// Unsets an environment variable for the scope. The destructor restores the old value only when
// one was present, so a variable that was absent stays absent afterwards.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        ::unsetenv(name);
    }
    ~ScopedUnset() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Accessibility, NoBusMeansNothingToReadAndNotTrusted) {
    // With both variables gone, the reads must fail quickly, and the trust check must also report
    // false.
    ScopedUnset bus("DBUS_SESSION_BUS_ADDRESS");
    ScopedUnset runtime("XDG_RUNTIME_DIR");
    EXPECT_FALSE(Accessibility::busReachable());
    EXPECT_FALSE(Accessibility::application(::getpid()));
    EXPECT_FALSE(Permissions::accessibilityTrusted());
}

}  // namespace
