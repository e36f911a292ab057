#pragma once
// The application's side of the styles window: builds the window controller over the
// process's style store and cloud state on the first "Zeduv.openStylesWindow", keeps it to
// the end of the process and opens the window on that and every later request. It also
// gives the prompt-too-long alert its runner. Main thread only.
#include "Zeduv/Foundation/Alert.h"
#include "platform/core/Notifications.h"

#include <functional>
#include <memory>
#include <string>

namespace zeduv {

class AIStylesService;
class CloudAvailability;
class StylesWindowController;

class StylesWindowOpener {
public:
    using AlertRunner = std::function<int(const Alert&)>;

    StylesWindowOpener(std::shared_ptr<AIStylesService> stylesService, std::shared_ptr<CloudAvailability> availability,
                       AlertRunner runAlert);
    ~StylesWindowOpener();

    // Leads the user to the cloud key (the engine section of the settings); given to the
    // window when it is built.
    std::function<void()> onGetKey;

    // Builds the controller on first use and opens the window.
    void open();
    StylesWindowController* controller() const { return controller_.get(); }

    // What the dictation coordinator calls after pasting a dictation whose style prompt was
    // too long.
    static void showPromptTooLongAlert(const std::string& styleName, const std::string& styleID);

private:
    std::shared_ptr<AIStylesService> stylesService_;
    std::shared_ptr<CloudAvailability> availability_;
    AlertRunner runAlert_;
    std::unique_ptr<StylesWindowController> controller_;
    platform::core::NotificationCenter::Observer observer_;
};

}  // namespace zeduv
