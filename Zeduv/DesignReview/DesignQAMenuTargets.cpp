// The status menu as it drops from a tray icon, its style submenu open, on a dark and on a
// light desktop (the menu itself is always dark).
#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQAImageView.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"
#include "Zeduv/Menu/StatusBarIconManager.h"

#include <memory>

namespace zeduv::DesignQARenderer {

namespace {

// Only id, name and emoji are set; every other AIStyle field keeps its default.
kit::AIStyle sampleStyle(std::string id, std::string name, std::optional<std::string> emoji) {
    kit::AIStyle s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.emoji = std::move(emoji);
    return s;
}

// Fixed menu state: ready status with a green dot and Polish active among three built-in styles.
// There are also two custom styles, one with no emoji, so the menu shows both kinds of row.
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
        QColor bar;
        QColor icon;  // the colour the bar gives a template icon
        Appearance scheme;
    } desktops[] = {{"dark", hexColor("#14122b"), hexColor("#1c1a38"), hexColor("#e9e4ff"), Appearance::dark()},
                    {"light", hexColor("#e8e6f0"), hexColor("#e9e6f4"), hexColor("#241f4a"), Appearance::light()}};
    // One manager serves both passes; each pass asks it for the ready icon in that desktop's
    // appearance.
    StatusBarIconManager icons;
    for (const auto& d : desktops) {
        // A 620 × 520 corner of a screen whose tray icon sits in a 28 high top panel.
        auto canvas = std::make_unique<DesignQACanvas>(620, 520, d.desktop);
        const QRect trayIcon(560, 3, 22, 22);
        auto* topPanel = new DesignQACanvas(620, 28, d.bar, canvas.get());
        topPanel->setGeometry(0, 0, 620, 28);
        const QImage icon = icons.generateIcon(StatusBarIconManager::State::ready(), d.scheme);
        auto* iconView = new DesignQAImageView(DesignQAImageView::templateTinted(icon, d.icon), topPanel);
        iconView->setGeometry(trayIcon);
        auto* panel = new ChromaStatusMenuWindow;
        const QRect screen(0, 0, 620, 520);
        // The menu may only use the screen below the 28-high top panel when it places itself.
        const QRect available = screen.adjusted(0, 28, 0, 0);
        // The tray rectangle and the screen both start at the canvas origin, so the screen
        // position the menu picks is also its place on the canvas.
        panel->present(trayIcon, sampleContext(), available);
        panel->openSubmenu();
        // The geometry is read before reparenting and set again afterwards. show() follows because
        // a widget given a new parent is hidden until shown again.
        const QRect frame = panel->geometry();
        panel->setParent(canvas.get());
        panel->setGeometry(frame);
        panel->show();
        // Each pass writes its own file: statusmenu-dark.png and statusmenu-light.png.
        DesignQACapture::capture(*canvas, std::string("statusmenu-") + d.label + ".png");
    }
}

}  // namespace zeduv::DesignQARenderer
