#pragma once
// The styles window: the sidebar of built-in and custom styles beside the style editor, over
// the process's one style store and cloud state. One per process; built on the first request
// to open it and kept. A window-manager decorated window of 760 × 520 (at least 640 × 420)
// whose frame is kept in the user defaults under "StylesWindow". Closing asks the editor
// about unsaved edits. Main thread only.
#include "Zeduv/Foundation/Alert.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class AIStylesService;
class ChromaSplitView;
class CloudAvailability;
class StylesDetailViewController;
class StylesSidebarViewController;
class StylesWindowController;

// The window itself; its close button asks the controller first.
class StylesWindow : public QWidget {
    Q_OBJECT
public:
    explicit StylesWindow(StylesWindowController& controller);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    StylesWindowController& controller_;
};

class StylesWindowController {
public:
    using AlertRunner = std::function<int(const Alert&)>;

    static constexpr const char* frameKey = "StylesWindow";
    static constexpr int initialWidth = 760;
    static constexpr int initialHeight = 520;
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 420;
    static constexpr int sidebarWidth = 220;
    static constexpr int editorMinimumWidth = 400;
    static constexpr int editorTopInset = 32;
    // The name of a new custom style, numbered when taken.
    static constexpr const char* newStyleName = "My style";

    // defaults: where the frame is kept; null means Defaults::standard().
    StylesWindowController(AIStylesService& stylesService, CloudAvailability& cloudAvailability, AlertRunner runAlert,
                           platform::core::Defaults* defaults = nullptr);
    ~StylesWindowController();
    StylesWindowController(const StylesWindowController&) = delete;
    StylesWindowController& operator=(const StylesWindowController&) = delete;

    // Leads the user to where a cloud key is entered; set by the owner.
    std::function<void()> onGetKey;

    // Opens the window on the first built-in style; an open window is only raised.
    void showWindow();
    // For renders: reloads the list and selects a style (the first custom one when asked and
    // present), without showing anything.
    void showWindowForQA(bool selectCustom);
    // Whether the window may close now (the editor's answer).
    bool windowShouldClose();
    // The sidebar's add button.
    void handleAddCustom();

    StylesWindow* window() const { return window_; }
    StylesSidebarViewController& sidebar() const { return *sidebarVC_; }
    StylesDetailViewController& detail() const { return *detailVC_; }
    ChromaSplitView* splitView() const { return splitView_; }

    // Keeps the window's frame in the defaults.
    void saveFrame();

private:
    void setupSplit();
    void restoreFrame();
    void serviceChanged();
    void availabilityChanged();
    void reloadSidebar();

    AIStylesService& stylesService_;
    CloudAvailability& cloudAvailability_;
    AlertRunner runAlert_;
    platform::core::Defaults* defaults_;
    QPointer<StylesWindow> window_;
    ChromaSplitView* splitView_ = nullptr;
    std::unique_ptr<StylesSidebarViewController> sidebarVC_;
    std::unique_ptr<StylesDetailViewController> detailVC_;
    std::shared_ptr<StylesWindowController*> self_ = std::make_shared<StylesWindowController*>(this);
};

}  // namespace zeduv
