#pragma once
// What the status menu panel is built from each time it opens, and the intents it reports.
// AppMenu makes both; the panel shows what was true when it opened.
#include "kit/AIStyle.h"

#include <QColor>

#include <functional>
#include <string>
#include <vector>

namespace zeduv {

class ChromaStatusMenuWindow {
public:
    struct Context {
        std::string statusText;
        QColor statusDot;
        std::string styleLabel;  // inserted into the style row's title
        bool styleEnabled = false;
        std::string styleDisabledTooltip;
        std::vector<kit::AIStyle> builtInStyles;
        std::vector<kit::AIStyle> customStyles;
        std::string activeStyleID;  // "" when none is known
    };

    // A row's action is reported before the panel fades out.
    struct Callbacks {
        std::function<void()> onOpenSettings;
        std::function<void()> onCheckForUpdates;
        std::function<void()> onQuit;
        std::function<void(const std::string& styleID)> onPickStyle;
        std::function<void()> onManageStyles;
    };
};

}  // namespace zeduv
