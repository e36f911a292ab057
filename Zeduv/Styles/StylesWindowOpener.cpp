#include "Zeduv/Styles/StylesWindowOpener.h"

#include "Zeduv/Contracts/WindowRequests.h"
#include "Zeduv/Styles/PromptTooLongAlert.h"
#include "Zeduv/Styles/StylesWindowController.h"

namespace zeduv {

StylesWindowOpener::StylesWindowOpener(std::shared_ptr<AIStylesService> stylesService,
                                       std::shared_ptr<CloudAvailability> availability, AlertRunner runAlert)
    : stylesService_(std::move(stylesService)), availability_(std::move(availability)), runAlert_(std::move(runAlert)) {
    PromptTooLongAlert::runAlert = runAlert_;
    observer_ = platform::core::NotificationCenter::shared().addObserver(
        openStylesWindowNotification, [this](const platform::core::Json&) { open(); });
}

StylesWindowOpener::~StylesWindowOpener() {
    observer_.reset();
    PromptTooLongAlert::runAlert = nullptr;
}

void StylesWindowOpener::open() {
    if (!controller_) {
        controller_ = std::make_unique<StylesWindowController>(*stylesService_, *availability_, runAlert_);
        controller_->onGetKey = [this] {
            if (onGetKey) onGetKey();
        };
    }
    controller_->showWindow();
}

void StylesWindowOpener::showPromptTooLongAlert(const std::string& styleName, const std::string& styleID) {
    PromptTooLongAlert::showIfNeeded(styleName, styleID);
}

}  // namespace zeduv
