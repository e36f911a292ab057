#pragma once
// The status menu: a borderless floating panel that drops from the tray icon with two cards
// side by side: the main card (engine status, the AI-style row, Settings, Check for Updates,
// usage hints, Quit) and the style submenu card that opens when the pointer enters the style
// row. It is rebuilt from a fresh context at every opening, so it shows what was true when it
// opened. It takes no focus: Escape comes from a key grab held while it shows, and a click
// anywhere but on its cards or on the tray icon dismisses it. Always dark. Main thread only.
#include "Zeduv/Interface/FloatingPanel.h"
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Menu/ChromaMenuCard.h"
#include "Zeduv/Menu/ChromaMenuRow.h"
#include "kit/AIStyle.h"
#include "kit/StatusMenuPlacement.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeduv {

class ChromaStatusMenuWindow : public FloatingPanel {
    Q_OBJECT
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

    using Placement = kit::StatusMenuPlacement;

    explicit ChromaStatusMenuWindow(QWidget* parent = nullptr);
    ~ChromaStatusMenuWindow() override;

    std::function<void()> onOpenSettings;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;
    std::function<void(const std::string& styleID)> onPickStyle;
    std::function<void()> onManageStyles;
    void setCallbacks(const Callbacks& callbacks);

    // Opens under (or above) `anchor`, the tray icon's place in Qt's global coordinates, inside
    // `available` (the available geometry of its screen; empty = the screen at the anchor).
    void present(const QRect& anchor, const Context& context, const QRect& available = {});
    void dismiss();
    // The tray icon's click: closes a presented panel, else presents it from a fresh context.
    void toggle(const QRect& anchor, const std::function<Context()>& context, const QRect& available = {});
    // Shown and not fading out.
    bool isPresented() const { return isVisible() && !dismissing_; }

    // A press anywhere (global Qt coordinates): on the anchor nothing happens (the tray's own
    // action toggles the panel); on a card nothing; elsewhere the panel goes, on the next turn.
    void handleClick(const QPoint& globalPosition);

    ChromaMenuCard* mainCard() const { return mainCard_; }
    ChromaMenuCard* submenuCard() const { return submenuCard_; }
    ChromaMenuRow* styleRow() const { return styleRow_; }
    bool isSubmenuOpen() const;
    std::vector<ChromaMenuRow*> mainRows() const;
    std::vector<ChromaMenuRow*> submenuRows() const;
    const Context& context() const { return context_; }
    const QRect& anchor() const { return anchor_; }
    // The last placement, in design points.
    const Placement::Result& placement() const { return placement_; }
    double alpha() const { return alpha_; }

    // The pointer entered a row of this panel.
    void mainRowHovered(ChromaMenuRow* row);
    void openSubmenu();

    QRegion shapeRegion() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Monitors;

    void buildMainMenu(const Context& ctx);
    void buildSubmenu(const Context& ctx);
    void addStyleItem(const kit::AIStyle& style, const Context& ctx);
    void addSeparator(ChromaMenuCard* card, double inset);
    ChromaMenuRow* addRow(ChromaMenuCard* card, ChromaMenuRow* row);
    void clear(ChromaMenuCard* card);
    void positionSubmenu();
    double styleRowTop() const;
    void closeSubmenu();
    void updateShapes();
    void installMonitors();
    void removeMonitors();
    void setAlpha(double alpha);
    // The row's action, then the fade.
    std::function<void()> then(std::function<void()> action);

    ChromaMenuCard* mainCard_ = nullptr;
    ChromaMenuCard* submenuCard_ = nullptr;
    QPointer<ChromaMenuRow> styleRow_;
    Context context_;
    QRect anchor_;
    Placement::Result placement_;
    double alpha_ = 1;
    bool dismissing_ = false;
    KeyedAnimations animations_;
    std::unique_ptr<Monitors> monitors_;
};

}  // namespace zeduv
