#include "Zeduv/Styles/StylesWindowController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Interface/ChromaSidebarSurfaceView.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/WindowFrameFit.h"
#include "Zeduv/Interface/ChromaSplitView.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Styles/StylesDetailViewController.h"
#include "Zeduv/Styles/StylesSidebarViewController.h"
#include "platform/core/Defaults.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace zeduv {

// MARK: - The window

StylesWindow::StylesWindow(StylesWindowController& controller)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      controller_(controller) {}

void StylesWindow::closeEvent(QCloseEvent* event) {
    if (!controller_.windowShouldClose()) {
        event->ignore();
        return;
    }
    controller_.saveFrame();
    event->accept();
}

void StylesWindow::hideEvent(QHideEvent* event) {
    controller_.saveFrame();
    QWidget::hideEvent(event);
}

void StylesWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VLColor::surface1().resolve(this));
}

// MARK: - The controller

StylesWindowController::StylesWindowController(AIStylesService& stylesService, CloudAvailability& cloudAvailability,
                                               AlertRunner runAlert, platform::core::Defaults* defaults)
    : stylesService_(stylesService), cloudAvailability_(cloudAvailability), runAlert_(std::move(runAlert)),
      defaults_(defaults) {
    window_ = new StylesWindow(*this);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setWindowTitle(Lq("styles.window.title") + QStringLiteral("[*]"));
    window_->setMinimumSize(minimumWidth, minimumHeight);
    window_->resize(initialWidth, initialHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(initialWidth / 2, initialHeight / 2));
    }
    restoreFrame();
    setupSplit();

    std::weak_ptr<StylesWindowController*> weak = self_;
    stylesService_.setOnChange([weak] {
        if (auto self = weak.lock()) (*self)->serviceChanged();
    });
    cloudAvailability_.addObserver([weak] {
        if (auto self = weak.lock()) (*self)->availabilityChanged();
    });
}

StylesWindowController::~StylesWindowController() {
    self_.reset();
    stylesService_.setOnChange(nullptr);
    delete window_.data();
}

void StylesWindowController::setupSplit() {
    std::weak_ptr<StylesWindowController*> weak = self_;
    sidebarVC_ = std::make_unique<StylesSidebarViewController>(
        stylesService_,
        [weak](const StylesSelection& selection) {
            if (auto self = weak.lock()) (void)(*self)->detailVC_->show(selection);
        },
        [weak] {
            if (auto self = weak.lock()) (*self)->handleAddCustom();
        });
    detailVC_ = std::make_unique<StylesDetailViewController>(
        stylesService_, cloudAvailability_,
        [weak] {
            auto self = weak.lock();
            if (self && (*self)->onGetKey) (*self)->onGetKey();
        },
        [weak] {
            if (auto self = weak.lock()) (*self)->sidebarVC_->selectAfterDeletion();
        },
        runAlert_);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    splitView_ = new ChromaSplitView(window_);
    splitView_->setVertical(true);
    splitView_->addPane(sidebarVC_->view(), sidebarWidth, sidebarWidth);
    auto* holder = new ChromaSidebarSurfaceView();
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, editorTopInset, 0, 0);
    holderLayout->addWidget(detailVC_->view());
    splitView_->addPane(holder, editorMinimumWidth);
    layout->addWidget(splitView_);
    sidebarVC_->canSwitchAway = [weak] {
        auto self = weak.lock();
        return self ? (*self)->detailVC_->canSwitchAway() : true;
    };
}

namespace {
platform::core::Defaults& defaultsOr(platform::core::Defaults* d) { return d ? *d : platform::core::Defaults::standard(); }
}  // namespace

void StylesWindowController::restoreFrame() {
    auto frame = defaultsOr(defaults_).data(frameKey);
    if (!frame || frame->empty()) return;
    const QByteArray bytes(reinterpret_cast<const char*>(frame->data()), static_cast<qsizetype>(frame->size()));
    window_->restoreGeometry(bytes);
    if (window_->width() < minimumWidth || window_->height() < minimumHeight)
        window_->resize(std::max(window_->width(), minimumWidth), std::max(window_->height(), minimumHeight));
}

void StylesWindowController::saveFrame() {
    if (!window_) return;
    const QByteArray bytes = window_->saveGeometry();
    platform::core::DefaultsData data(bytes.begin(), bytes.end());
    auto& defaults = defaultsOr(defaults_);
    if (defaults.data(frameKey) != data) defaults.set(frameKey, std::move(data));
}

void StylesWindowController::reloadSidebar() {
    sidebarVC_->reloadStyles();
    sidebarVC_->rebuildRows();
}

void StylesWindowController::serviceChanged() { reloadSidebar(); }

void StylesWindowController::availabilityChanged() {
    reloadSidebar();
    // Unsaved edits survive a change of the cloud state (a dictation's rewrite starting or
    // ending); only what may be edited follows the key.
    if (detailVC_->isDirty())
        detailVC_->refreshKeepingEdits();
    else
        sidebarVC_->reselectCurrentForRefresh();
}

void StylesWindowController::showWindow() {
    if (window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    reloadSidebar();
    sidebarVC_->selectFirstAvailable();
    // Wholly on its screen, title bar included, whether at its first size on a small screen
    // at a large scale or at a frame saved at another scale or screen layout.
    WindowFrameFit::keepOnScreen(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void StylesWindowController::showWindowForQA(bool selectCustom) {
    reloadSidebar();
    const auto& custom = stylesService_.customStyles();
    if (selectCustom && !custom.empty())
        sidebarVC_->select(custom.front().id);
    else
        sidebarVC_->selectFirstAvailable();
}

bool StylesWindowController::windowShouldClose() { return detailVC_->canSwitchAway(); }

void StylesWindowController::handleAddCustom() {
    // No usable key (a running or failed rewrite counts as one): lead to the key instead.
    if (cloudAvailability_.styleRowState() == kit::StyleRowState::noKey) {
        if (onGetKey) onGetKey();
        return;
    }
    if (!detailVC_->canSwitchAway()) return;
    auto weak = std::weak_ptr<StylesWindowController*>(self_);
    auto added = stylesService_.addCustom(stylesService_.uniqueName(newStyleName));
    if (weak.expired()) return;
    std::optional<std::string> newID;
    if (added) {
        newID = added->id;
    } else if (added.error().kind == StylesError::Kind::saveFailed && !stylesService_.customStyles().empty()) {
        newID = stylesService_.customStyles().back().id;  // added, but not written
    }
    if (!added && runAlert_)
        runAlert_(Alert{added.error().localizedDescription(), std::string(), {L("common.ok")}});
    if (weak.expired() || !newID) return;
    reloadSidebar();
    sidebarVC_->select(*newID);
}

}  // namespace zeduv
