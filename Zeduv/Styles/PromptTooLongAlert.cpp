/*
 * Keeps the list of style ids already warned in Defaults, under shownIDsKey. It shows the alert
 * through the injected runAlert. A first-button answer posts the notification that opens the
 * styles window.
 */
#include "Zeduv/Styles/PromptTooLongAlert.h"

#include "Zeduv/Contracts/WindowRequests.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "platform/core/Defaults.h"
#include "platform/core/Notifications.h"

#include <algorithm>

namespace zeduv::PromptTooLongAlert {

// runAlert starts empty. Callers must assign it before an alert can actually appear.
std::function<int(const Alert&)> runAlert;

Alert make(const std::string& styleName) {
    return Alert{
        L("styles.promptTooLong.alert.title"),
        formatText(L("styles.promptTooLong.alert.body"),
                   {styleName, std::to_string(AIStylesService::maxPromptLength)}),
        {L("styles.promptTooLong.alert.open"), L("common.ok")},
    };
}

void showIfNeeded(const std::string& styleName, const std::string& styleID, platform::core::Defaults* defaults) {
    auto& store = defaults ? *defaults : platform::core::Defaults::standard();
    auto shown = store.stringArray(shownIDsKey).value_or(std::vector<std::string>{});
    // Ids are matched exactly. A repeated id returns without writing or showing anything.
    if (std::find(shown.begin(), shown.end(), styleID) != shown.end()) return;
    shown.push_back(styleID);
    // The id is saved before any alert runs, so it counts as shown even when runAlert is unset.
    store.set(shownIDsKey, shown);
    if (!runAlert) return;
    // Index 0 is the "open" button, the first of the buttons make() builds.
    if (runAlert(make(styleName)) == 0)
        platform::core::NotificationCenter::shared().post(openStylesWindowNotification);
}

}  // namespace zeduv::PromptTooLongAlert
