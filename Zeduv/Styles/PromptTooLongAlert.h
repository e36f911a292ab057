#pragma once
// Tells the user, once per AI style, that the style's prompt is longer than the rewrite
// accepts (dictations with it are inserted unrewritten) and offers the styles window. The
// style's id is stored under "promptTooLongAlertShownStyleIDs" before the alert shows, so
// whatever the answer it never comes back for that id, also across launches. Main thread.
#include "Zeduv/Foundation/Alert.h"

#include <functional>
#include <string>

namespace platform::core {
class Defaults;
}

namespace zeduv::PromptTooLongAlert {

inline constexpr const char* shownIDsKey = "promptTooLongAlertShownStyleIDs";

// Runs the modal alert and answers the chosen button's index; set by the delegate (its
// App::runAlert). Without one the alert is only marked as shown.
extern std::function<int(const Alert&)> runAlert;

// The alert for a style: title, the body filled with the name and 5000, "Open Styles" then OK.
Alert make(const std::string& styleName);

// Shows the alert unless it was shown for this id before; the first button posts
// "Zeduv.openStylesWindow". defaults: null means Defaults::standard().
void showIfNeeded(const std::string& styleName, const std::string& styleID,
                  platform::core::Defaults* defaults = nullptr);

}  // namespace zeduv::PromptTooLongAlert
