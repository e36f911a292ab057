/*
 * The status menu panel: a translucent popup holding a main card and a style submenu card, both
 * rebuilt from a Context on every present. present fills the cards, asks Placement for a frame
 * tall enough for the main card or for the submenu hanging from the style row, places the cards,
 * installs the click and Escape watches, and fades the panel in. Hovering the style row opens the
 * submenu; hovering any other main-card row closes it. A row's action, a press outside the cards
 * and anchor, or Escape dismisses the panel: the watches go at once, then it fades and hides on a
 * queued call. Card shadows are painted into an offscreen layer, and the input region covers the
 * visible cards only.
 */
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/DesktopPointer.h"

#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Menu/ChromaMenuCard.h"
#include "Zeduv/Dictation/KeyNames.h"
#include "platform/core/Defaults.h"
#include "Zeduv/Menu/ChromaMenuRow.h"
#include "platform/desktop/GlobalHotKey.h"
#include "platform/desktop/RawButtonMonitor.h"
#include "platform/desktop/RawKeyMonitor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <X11/keysym.h>

namespace zeduv {

namespace {



// The thin line between groups of rows: 11 high, a 1-pixel line centred in it.
class MenuSeparator : public QWidget {
public:
    // The inset is applied on both sides, so the line is the width less twice the inset.
    MenuSeparator(double inset, QWidget* parent) : QWidget(parent), inset_(inset) {
        setFixedHeight(11);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The width is clamped at zero, so a separator narrower than twice its inset paints
        // nothing.
        p.fillRect(QRectF(inset_, 5, std::max(0.0, width() - 2 * inset_), 1), ControlPaint::withAlpha(hexColor("#e9e4ff"), 0.08));
    }

private:
    double inset_;
};

const ShadowStyle& cardShadow() {
    // Built once on first use; the radius is taken from the card so the shadow follows the card's
    // corners.
    static const ShadowStyle s{ControlPaint::withAlpha(hexColor("#050314"), 0.7), ChromaMenuCard::cornerRadius, 23, QPointF(0, 9)};
    return s;
}

// The cards' shadows reach further than the panel's margin: they fade out over it instead of
// ending in a hard line at the panel's edge.
void fadeTowardTheEdges(QPainter& p, const QRectF& bounds, double band) {
    // DestinationIn scales the pixels already in the layer by the alpha painted here, so each
    // gradient strip takes the shadow to nothing at the panel's edge and leaves it whole at `band`
    // inside. Where two strips overlap in a corner, the two factors multiply.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.setPen(Qt::NoPen);
    auto strip = [&](const QRectF& area, QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(area, g);
    };
    const double w = bounds.width(), h = bounds.height();
    // Top, bottom, left and right in turn: each strip is transparent on the outer edge and opaque
    // on its inner edge.
    strip({0, 0, w, band}, {0, 0}, {0, band});
    strip({0, h - band, w, band}, {0, h}, {0, h - band});
    strip({0, 0, band, h}, {0, 0}, {band, 0});
    strip({w - band, 0, band, h}, {w, 0}, {w - band, 0});
}

// Field-by-field copies between Qt rectangles and the placement's own rectangle type.
kit::StatusMenuPlacement::Rect toKit(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRectF fromKit(const kit::StatusMenuPlacement::Rect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

// `filtering` records whether the application-wide event filter is installed, so removeMonitors
// takes it off only when it is on.
struct ChromaStatusMenuWindow::Monitors {
    std::unique_ptr<platform::desktop::GlobalHotKey> escape;
    std::unique_ptr<platform::desktop::RawKeyMonitor> escapeKeys;
    std::unique_ptr<platform::desktop::RawButtonMonitor> clicks;
    bool filtering = false;
};

ChromaStatusMenuWindow::ChromaStatusMenuWindow(QWidget* parent)
    : FloatingPanel({.kind = Kind::popupMenu, .takesFocus = false, .clickThrough = false, .cornerRadius = 0}, parent),
      monitors_(std::make_unique<Monitors>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel never becomes the active window, and Qt shows tooltips (the disabled style
    // row's) only on active ones unless told otherwise.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Only a starting size; present sets the real geometry from the placement.
    resize(static_cast<int>(Placement::panelWidth), 400);
    const QColor fill = ControlPaint::withAlpha(hexColor("#211d45"), 0.97);
    const QColor border = ControlPaint::withAlpha(hexColor("#a76cff"), 0.2);
    mainCard_ = new ChromaMenuCard(this);
    submenuCard_ = new ChromaMenuCard(this);
    // Both cards get the same fill and border.
    for (ChromaMenuCard* card : {mainCard_, submenuCard_}) {
        card->setFillColor(fill);
        card->setBorderColor(border);
    }
    // The submenu stays hidden until the style row is hovered.
    submenuCard_->hide();
}

// Tears down the event filter, the Escape grab and the raw watches so none of them outlives the
// panel.
ChromaStatusMenuWindow::~ChromaStatusMenuWindow() { removeMonitors(); }

void ChromaStatusMenuWindow::setCallbacks(const Callbacks& c) {
    onOpenSettings = c.onOpenSettings;
    onCheckForUpdates = c.onCheckForUpdates;
    onQuit = c.onQuit;
    onPickStyle = c.onPickStyle;
    onManageStyles = c.onManageStyles;
}

// Wraps a row action so the panel dismisses after it runs. The QPointer becomes null if the action
// destroys the panel, and dismiss is then skipped.
std::function<void()> ChromaStatusMenuWindow::then(std::function<void()> action) {
    QPointer<ChromaStatusMenuWindow> self(this);
    return [self, action = std::move(action)] {
        if (action) action();
        if (self) self->dismiss();
    };
}

// takeAt(0) until it returns null empties the layout; deleting the item frees only the layout
// entry, while the widget goes through deleteLater.
void ChromaStatusMenuWindow::clear(ChromaMenuCard* card) {
    QVBoxLayout* stack = card->stack();
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once so the row stops painting and taking the pointer before its deferred
            // deletion.
            w->hide();
            w->deleteLater();  // a row may be the one whose click rebuilt the panel
        }
        delete item;
    }
}

// Every row, in either card, reports its pointer entry to mainRowHovered, which sorts the rows by
// their card.
ChromaMenuRow* ChromaStatusMenuWindow::addRow(ChromaMenuCard* card, ChromaMenuRow* row) {
    QPointer<ChromaStatusMenuWindow> self(this);
    row->onEntered = [self](ChromaMenuRow* r) {
        if (self) self->mainRowHovered(r);
    };
    card->stack()->addWidget(row);
    row->show();  // a layout shows a new child of a shown card only on the next turn
    return row;
}

void ChromaStatusMenuWindow::addSeparator(ChromaMenuCard* card, double inset) {
    auto* separator = new MenuSeparator(inset, card);
    card->stack()->addWidget(separator);
    separator->show();
}

void ChromaStatusMenuWindow::buildMainMenu(const Context& ctx) {
    using Kind = ChromaMenuRow::Kind;
    clear(mainCard_);
    // Cleared so styleRowTop and the hover code never match the row just queued for deletion.
    styleRow_ = nullptr;
    addRow(mainCard_, new ChromaMenuRow(Kind::status(ctx.statusDot, qs(ctx.statusText)), mainCard_));
    addSeparator(mainCard_, 8);

    auto* style = addRow(mainCard_, new ChromaMenuRow(Kind::disclosure(Lq("menu.style.row", {ctx.styleLabel}),
                                                                        ctx.styleEnabled),
                                                      mainCard_));
    // The tooltip goes only on a disabled style row; WA_AlwaysShowToolTips lets it show on this
    // never-active panel.
    if (!ctx.styleEnabled) style->setToolTip(qs(ctx.styleDisabledTooltip));
    styleRow_ = style;

    // Settings, Check for Updates and Quit run their callback through then, so the panel dismisses
    // after each.
    auto* settings = addRow(mainCard_, new ChromaMenuRow(Kind::action(Lq("menu.settings")), mainCard_));
    settings->onClick = then([this] {
        if (onOpenSettings) onOpenSettings();
    });
    auto* updates = addRow(mainCard_, new ChromaMenuRow(Kind::action(Lq("menu.checkForUpdates"), qs(AppVersion::shortVersion())), mainCard_));
    updates->onClick = then([this] {
        if (onCheckForUpdates) onCheckForUpdates();
    });
    addSeparator(mainCard_, 8);
    // The push-to-talk key is read from the standard defaults each time the menu is built, so a
    // changed setting shows on the next present.
    const std::string holdKey = KeyNames::pushToTalk(platform::core::Defaults::standard());
    // Three hint lines; the " · " between two hints on a line is where the row prefers to break a
    // line too long for it.
    addRow(mainCard_, new ChromaMenuRow(Kind::hints({Lq("menu.holdToRecord", {holdKey}),
                                                      qs(formatText(L("menu.historyHint"), {KeyNames::historyHotKey()}) +
                                                         " \u00b7 " + formatText(L("menu.languageHint"), {KeyNames::languageHotKey()})),
                                                      qs(formatText(L("menu.styleHint"), {KeyNames::styleHotKey()}) + " \u00b7 " +
                                                         L("menu.escHint"))}),
                                        mainCard_));
    addSeparator(mainCard_, 8);
    // Command is Ctrl in this application.
    auto* quit = addRow(mainCard_, new ChromaMenuRow(Kind::action(Lq("menu.quit"), qs(KeyNames::chord({KeyNames::Modifier::control}, "q"))), mainCard_));
    quit->onClick = then([this] {
        if (onQuit) onQuit();
    });
}

void ChromaStatusMenuWindow::addStyleItem(const kit::AIStyle& style, const Context& ctx) {
    // An emoji that is present and non-empty leads the title, otherwise "◦", then two spaces and
    // the name: a style named "Formal" with no emoji gets "◦  Formal".
    const std::string title = (style.emoji && !style.emoji->empty() ? *style.emoji : std::string("\u25e6")) + "  " + style.name;
    // Marked active when its id equals the context's active style id.
    auto* row = addRow(submenuCard_, new ChromaMenuRow(ChromaMenuRow::Kind::style(qs(title), style.id == ctx.activeStyleID), submenuCard_));
    // The id is captured by value, so the click reports the style the row was built for.
    row->onClick = then([this, id = style.id] {
        if (onPickStyle) onPickStyle(id);
    });
}

// Built-in header and styles always; the custom header and its styles only when there are custom
// styles; then a separator and Manage Styles.
void ChromaStatusMenuWindow::buildSubmenu(const Context& ctx) {
    using Kind = ChromaMenuRow::Kind;
    clear(submenuCard_);
    addRow(submenuCard_, new ChromaMenuRow(Kind::header(Lq("styles.section.builtin")), submenuCard_));
    for (const kit::AIStyle& s : ctx.builtInStyles) addStyleItem(s, ctx);
    if (!ctx.customStyles.empty()) {
        addRow(submenuCard_, new ChromaMenuRow(Kind::header(Lq("styles.section.custom")), submenuCard_));
        for (const kit::AIStyle& s : ctx.customStyles) addStyleItem(s, ctx);
    }
    addSeparator(submenuCard_, 8);
    auto* manage = addRow(submenuCard_, new ChromaMenuRow(Kind::manage(Lq("menu.style.manage")), submenuCard_));
    manage->onClick = then([this] {
        if (onManageStyles) onManageStyles();
    });
}

// Separators are skipped by the cast, so only the rows come back, in layout order.
std::vector<ChromaMenuRow*> ChromaStatusMenuWindow::mainRows() const {
    std::vector<ChromaMenuRow*> rows;
    for (int i = 0; i < mainCard_->stack()->count(); ++i)
        if (auto* r = qobject_cast<ChromaMenuRow*>(mainCard_->stack()->itemAt(i)->widget())) rows.push_back(r);
    return rows;
}

std::vector<ChromaMenuRow*> ChromaStatusMenuWindow::submenuRows() const {
    std::vector<ChromaMenuRow*> rows;
    for (int i = 0; i < submenuCard_->stack()->count(); ++i)
        if (auto* r = qobject_cast<ChromaMenuRow*>(submenuCard_->stack()->itemAt(i)->widget())) rows.push_back(r);
    return rows;
}

bool ChromaStatusMenuWindow::isSubmenuOpen() const { return !submenuCard_->isHidden(); }

void ChromaStatusMenuWindow::present(const QRect& anchor, const Context& context, const QRect& availableGeometry) {
    // Storing the context and clearing dismissing_ here makes a queued hide from an earlier
    // dismiss do nothing, and removing the alpha animation stops a fade-out still running.
    context_ = context;
    anchor_ = anchor;
    dismissing_ = false;
    animations_.remove(QStringLiteral("alpha"));
    buildMainMenu(context);
    buildSubmenu(context);
    // Built now so its height is known for the placement, but kept hidden at full opacity.
    submenuCard_->hide();
    submenuCard_->setOpacity(1);

    const int mainHeight = mainCard_->fittingHeight();
    const int subHeight = submenuCard_->fittingHeight();
    const double styleTop = styleRowTop();
    // The panel must fit the taller of the main card and the submenu hung from the style row: main
    // 300, submenu 250 at style top 40 gives max(300, 290) = 300.
    const double needed = std::max<double>(mainHeight, subHeight + styleTop);

    QRect available = availableGeometry;
    // With no geometry given, the screen under the anchor's centre is used, else the primary
    // screen; with neither, it stays empty.
    if (available.isEmpty()) {
        QScreen* screen = QGuiApplication::screenAt(anchor.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) available = screen->availableGeometry();
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryGeometry = primary ? primary->geometry() : QRect(0, 0, 0, 0);
    // Anchor and available area are converted through ScreenPoints against the primary screen's
    // geometry for Placement, and the frame converted back.
    placement_ = Placement::place(toKit(ScreenPoints::fromQt(QRectF(anchor), primaryGeometry)),
                                  toKit(ScreenPoints::fromQt(QRectF(available), primaryGeometry)), needed);
    const QRect frame = ScreenPoints::toQt(fromKit(placement_.frame), primaryGeometry).toRect();
    setGeometry(frame);
    // The main card sits at the placement's x, one margin down, at its fitting height.
    mainCard_->setGeometry(static_cast<int>(placement_.mainCardX), static_cast<int>(Placement::margin),
                           static_cast<int>(Placement::cardWidth), mainHeight);
    positionSubmenu();
    updateShapes();

    // Opacity is zero before show, so the panel appears only through the 120 ms fade-in.
    setAlpha(0);
    show();
    raise();
    installMonitors();
    animations_.animate(QStringLiteral("alpha"), 0.0, 1.0, 120, TimingCurve::easeOut(),
                        [this](const QVariant& v) { setAlpha(v.toDouble()); });
}

// From the rows' heights: the layout may not have placed a row of a card not yet shown.
double ChromaStatusMenuWindow::styleRowTop() const {
    // Returns 0 when there is no style row or it is not in the layout. Otherwise it sums the top
    // margin and each earlier item's hinted height plus spacing: margin 4, a 30-high status row,
    // spacing 0 and an 11-high separator give 45.
    if (!styleRow_) return 0;
    QVBoxLayout* stack = mainCard_->stack();
    double top = stack->contentsMargins().top();
    for (int i = 0; i < stack->count(); ++i) {
        QLayoutItem* item = stack->itemAt(i);
        if (item->widget() == styleRow_) return top;
        top += item->sizeHint().height() + stack->spacing();
    }
    return 0;
}

void ChromaStatusMenuWindow::positionSubmenu() {
    const int h = submenuCard_->fittingHeight();
    const double r = styleRowTop();
    // Placement decides the top from the panel's height, the submenu's height and the style row's
    // top.
    const double top = Placement::submenuTop(height(), h, r);
    submenuCard_->setGeometry(static_cast<int>(placement_.submenuX), static_cast<int>(top),
                              static_cast<int>(Placement::submenuWidth), h);
}

void ChromaStatusMenuWindow::openSubmenu() {
    // Hovering the style row again while the submenu is shown restarts nothing.
    if (!submenuCard_->isHidden()) return;
    positionSubmenu();
    // Shown at opacity 0 and faded in over 100 ms; updateShapes runs first so the submenu takes
    // the pointer from the start.
    submenuCard_->setOpacity(0);
    submenuCard_->show();
    // Marks the style row as the one whose submenu is open.
    if (styleRow_) styleRow_->setAccentFilled(true);
    updateShapes();
    animations_.animate(QStringLiteral("submenu"), 0.0, 1.0, 100, TimingCurve::easeOut(),
                        [this](const QVariant& v) { submenuCard_->setOpacity(v.toDouble()); });
}

void ChromaStatusMenuWindow::closeSubmenu() {
    // The fade is removed first so it cannot set the opacity again after the card is hidden.
    animations_.remove(QStringLiteral("submenu"));
    submenuCard_->hide();
    submenuCard_->setOpacity(1);
    if (styleRow_) styleRow_->setAccentFilled(false);
    updateShapes();
}

void ChromaStatusMenuWindow::mainRowHovered(ChromaMenuRow* row) {
    if (!row) return;
    if (row == styleRow_) {
        // A disabled style row opens nothing, though its tooltip still shows.
        if (row->kind().enabled) openSubmenu();
        return;
    }
    // Rows of the submenu never close it; the other rows of the main card do, at once.
    if (row->parentWidget() == mainCard_ && isSubmenuOpen()) closeSubmenu();
}

void ChromaStatusMenuWindow::toggle(const QRect& anchor, const std::function<Context()>& context, const QRect& available) {
    if (isPresented()) {
        dismiss();
        return;
    }
    // The context function is called only when presenting; without one a default Context is used.
    present(anchor, context ? context() : Context{}, available);
}

void ChromaStatusMenuWindow::dismiss() {
    // The watches go even when the panel is already hidden or fading out.
    removeMonitors();
    if (!isVisible() || dismissing_) return;
    dismissing_ = true;
    QPointer<ChromaStatusMenuWindow> self(this);
    // The fade starts from the current alpha_, so dismissing during the fade-in goes down from
    // where it stands.
    auto* fade = animations_.animate(QStringLiteral("alpha"), alpha_, 0.0, 100, TimingCurve::easeOut(),
                                     [this](const QVariant& v) { setAlpha(v.toDouble()); });
    // Hiding is queued and checks dismissing_, so a present that comes in between (which clears
    // it) keeps the panel shown.
    auto orderOut = [self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self && self->dismissing_) {
                    self->hide();
                    self->dismissing_ = false;
                }
            },
            Qt::QueuedConnection);
    };
    // With no animation returned, the queued hide is posted at once.
    if (!fade) {
        orderOut();
        return;
    }
    connect(fade, &QAbstractAnimation::finished, this, orderOut);
}

void ChromaStatusMenuWindow::handleClick(const QPoint& global) {
    if (!isVisible() || dismissing_) return;
    // Presses on the anchor are left alone here.
    if (anchor_.contains(global)) return;
    auto onCard = [&](const ChromaMenuCard* card) {
        // A hidden card does not count; the card's rectangle is taken in global coordinates.
        return !card->isHidden() && QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).contains(global);
    };
    if (onCard(mainCard_) || onCard(submenuCard_)) return;
    QPointer<ChromaStatusMenuWindow> self(this);
    // Queued, so the press being filtered finishes its delivery before the monitors and filter are
    // removed.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->dismiss();
        },
        Qt::QueuedConnection);
}

// Presses in this application's own windows (the raw monitor covers the rest of the desktop;
// without an X server this is the only watch).
bool ChromaStatusMenuWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only presses aimed at widgets are taken.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
        handleClick(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    // The press is always passed on; the filter never swallows it.
    return FloatingPanel::eventFilter(watched, event);
}

void ChromaStatusMenuWindow::installMonitors() {
    QPointer<ChromaStatusMenuWindow> self(this);
    // Each watch is added only when absent, so presenting again adds nothing twice.
    if (!monitors_->filtering) {
        qApp->installEventFilter(this);
        monitors_->filtering = true;
    }
    if (!monitors_->clicks) {
        auto clicks = DesktopPointer::watchPresses([self](const QPoint& global) {
            if (self) self->handleClick(global);
        });
        // When the desktop press watch cannot start, only this application's presses are seen.
        if (clicks) monitors_->clicks = std::move(*clicks);
    }
    // A global Escape grab is tried first; the raw key watch is the fallback when the grab fails.
    if (!monitors_->escape && !monitors_->escapeKeys) {
        auto onEscape = [self] {
            if (self && self->isPresented()) self->dismiss();
        };
        auto grab = platform::desktop::GlobalHotKey::registerHotKey("Escape", 0, onEscape);
        if (grab) {
            monitors_->escape = std::move(*grab);
        } else {
            // Another client holds the grab: watch the raw key (it still reaches that client).
            auto keys = platform::desktop::RawKeyMonitor::start([onEscape](const platform::desktop::RawKeyEvent& e) {
                // Only a first press of Escape counts, not its repeats or its release.
                if (e.pressed && !e.repeat && e.keysym == XK_Escape) onEscape();
            });
            if (keys) monitors_->escapeKeys = std::move(*keys);
        }
    }
}

void ChromaStatusMenuWindow::removeMonitors() {
    // Guards the case where monitors_ is empty.
    if (!monitors_) return;
    if (monitors_->filtering && qApp) qApp->removeEventFilter(this);
    monitors_->filtering = false;
    monitors_->clicks.reset();
    monitors_->escape.reset();
    monitors_->escapeKeys.reset();
}

void ChromaStatusMenuWindow::keyPressEvent(QKeyEvent* event) {
    // Escape delivered to the panel itself dismisses it the same way as the global grab.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    FloatingPanel::keyPressEvent(event);
}

void ChromaStatusMenuWindow::setAlpha(double alpha) {
    // Kept alongside the window opacity so dismiss can fade from the current value.
    alpha_ = alpha;
    setWindowOpacity(alpha);
}

// Rounded rectangles of the visible cards, turned into polygons, clipped to the window; the
// submenu counts only while shown.
QRegion ChromaStatusMenuWindow::shapeRegion() const {
    auto rounded = [](const QRect& r) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r), ChromaMenuCard::cornerRadius, ChromaMenuCard::cornerRadius);
        return QRegion(path.toFillPolygon().toPolygon());
    };
    QRegion region = rounded(mainCard_->geometry());
    if (!submenuCard_->isHidden()) region += rounded(submenuCard_->geometry());
    return region.intersected(rect());
}

void ChromaStatusMenuWindow::updateShapes() {
    // The input region uses the cards' plain rectangles, while applyShape uses the rounded shape.
    QRegion input(mainCard_->geometry());
    if (!submenuCard_->isHidden()) input += submenuCard_->geometry();
    setInputRegion(input.intersected(rect()));
    applyShape();
    update();
}

void ChromaStatusMenuWindow::paintEvent(QPaintEvent*) {
    // Without translucency there is nothing to draw outside the cards, so no shadows.
    if (!isTranslucent()) return;
    const qreal dpr = devicePixelRatioF();
    // The layer is made at device pixels and tagged with the ratio so the shadows stay sharp on
    // scaled screens.
    QImage shadows((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadows.setDevicePixelRatio(dpr);
    shadows.fill(Qt::transparent);
    {
        QPainter layer(&shadows);
        ShadowPainter::paint(layer, QRectF(mainCard_->geometry()), cardShadow());
        // The submenu's shadow alpha is scaled by the card's opacity, so it fades in together with
        // the card.
        if (!submenuCard_->isHidden() && submenuCard_->opacity() > 0) {
            ShadowStyle s = cardShadow();
            s.color.setAlphaF(static_cast<float>(s.color.alphaF() * submenuCard_->opacity()));
            ShadowPainter::paint(layer, QRectF(submenuCard_->geometry()), s);
        }
        // The edge fade is applied to the shadow layer before it reaches the window; the cards
        // paint themselves as child widgets over it.
        fadeTowardTheEdges(layer, QRectF(rect()), Placement::margin);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), shadows);
}

}  // namespace zeduv
