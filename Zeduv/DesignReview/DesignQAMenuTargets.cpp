// The status menu as it drops from a tray icon, its style submenu open, on a dark and on a
// light desktop (the menu itself is always dark).
#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"

#include <memory>

namespace zeduv::DesignQARenderer {

namespace {

kit::AIStyle sampleStyle(std::string id, std::string name, std::optional<std::string> emoji) {
    kit::AIStyle s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.emoji = std::move(emoji);
    return s;
}

ChromaStatusMenuWindow::Context sampleContext() {
    ChromaStatusMenuWindow::Context c;
    c.statusText = L("status.ready");
    c.statusDot = hexColor("#58d68d");
    c.styleLabel = "\u270d\ufe0f  Polish";
    c.styleEnabled = true;
    c.builtInStyles = {sampleStyle("builtin.none", "None", "\u2205"), sampleStyle("builtin.polish", "Polish", "\u270d\ufe0f"),
                       sampleStyle("builtin.email", "Email", "\u2709\ufe0f")};
    c.customStyles = {sampleStyle("custom.1", "\u041a\u043b\u0438\u0435\u043d\u0442: Acme", std::nullopt),
                      sampleStyle("custom.2", "\u0417\u0430\u043c\u0435\u0442\u043a\u0438", "\U0001f4dd")};
    c.activeStyleID = "builtin.polish";
    return c;
}

}  // namespace

void renderStatusMenu() {
    const struct {
        const char* label;
        QColor desktop;
    } desktops[] = {{"dark", hexColor("#14122b")}, {"light", hexColor("#e8e6f0")}};
    for (const auto& d : desktops) {
        // A 620 × 520 corner of a screen whose tray icon sits in a 28 high top panel.
        auto canvas = std::make_unique<DesignQACanvas>(620, 520, d.desktop);
        auto* panel = new ChromaStatusMenuWindow;
        const QRect screen(0, 0, 620, 520);
        const QRect available = screen.adjusted(0, 28, 0, 0);
        panel->present(QRect(560, 3, 22, 22), sampleContext(), available);
        panel->openSubmenu();
        const QRect frame = panel->geometry();
        panel->setParent(canvas.get());
        panel->setGeometry(frame);
        panel->show();
        DesignQACapture::capture(*canvas, std::string("statusmenu-") + d.label + ".png");
    }
}

}  // namespace zeduv::DesignQARenderer
