// The overlay, menu-bar and tooltip targets: the tray icon's states on a dark and a light
// bar, the orb with its pills, the add-word popover's sample states, style-popover cards and
// the tooltip plate in three placements with its geometry printed.
#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQAConsole.h"
#include "Zeduv/DesignReview/DesignQAImageView.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQANumbers.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "Zeduv/DesignReview/DesignQASamples.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLTooltipGeometry.h"
#include "kit/QuickAccessFanLayout.h"
#include "Zeduv/Interface/VLTooltipPlateView.h"
#include "Zeduv/Menu/StatusBarIconManager.h"
#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessAddPopover.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessStylePopover.h"

#include <QFontDatabase>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>

namespace zeduv::DesignQARenderer {

namespace N = DesignQANumbers;

namespace {

// Backdrop of the orb, capsule, add-word and style-popover canvases.
const QColor overlayCanvasColor = hexColor("#14122b");

// The canvas is marked dark for Appearance, whatever the application's choice.
std::unique_ptr<DesignQACanvas> darkCanvas(double width, double height, const QColor& fill) {
    auto canvas = std::make_unique<DesignQACanvas>(width, height, fill);
    Appearance::setChoice(canvas.get(), Appearance::Choice::dark);
    return canvas;
}

// A rounded pill holding one label.
class PillView : public QWidget {
public:
    PillView(QColor fill, QWidget* parent = nullptr) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        // Half the height gives fully round ends; a 20-high pill gets radius 10.
        const double radius = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QColor fill_;
};

// Where a tooltip's anchor is: magenta at 0.35 with a 1-point magenta border.
class AnchorMarker : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fill(Qt::magenta);
        fill.setAlphaF(0.35f);
        p.fillRect(rect(), fill);
        p.setPen(QPen(Qt::magenta, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-wide pen lands on whole pixels inside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// A pill with a label at (padX, padY) inside, sized to the label plus the padding.
PillView* makePill(const QString& text, const QFont& font, const QColor& ink, double padX, double padY) {
    // Every pill has the same #2d2757 fill; only the label's ink differs.
    auto* pill = new PillView(hexColor("#2d2757"));
    auto* label = new KitLabel(text, pill);
    label->setFont(font);
    // The same ink for both appearances.
    label->setColor(vlDynamic(ink, ink));
    const QSize fit = label->sizeHint();
    // A 60×14 label with padX 8 and padY 2 gives a 76×18 pill with the label at (8, 2). Fractional
    // padding is truncated by int().
    pill->resize(int(fit.width() + 2 * padX), int(fit.height() + 2 * padY));
    label->setGeometry(int(padX), int(padY), fit.width(), fit.height());
    return pill;
}

// One menu bar: the five icon states on the bar's colour, the ready icon in the colour the
// bar gives template images.
void bar(StatusBarIconManager& manager, const QColor& barColor, const QColor& templateColor, const std::string& name,
         Appearance scheme) {
    using State = StatusBarIconManager::State;
    // Ready, recording, error, loading at 0.62 progress, and loading with no progress.
    const State states[] = {State::ready(), State::recording(), State::error(), State::loading(0.62), State::loading()};
    const int count = int(std::size(states));
    // Each icon has a 96-wide slot, plus 24 at each end: five icons make a 528-wide canvas.
    auto canvas = std::make_unique<DesignQACanvas>(96.0 * count + 48, 110, barColor);
    for (int i = 0; i < count; ++i) {
        // The manager's current state is set to each state before that state's icon is drawn.
        manager.currentState = states[i];
        // Loading with no progress is drawn at a fixed rotation of π/4 (45°).
        if (states[i].kind == State::Kind::loading && !states[i].progress) manager.setRotationAngle(std::numbers::pi / 4);
        QImage icon = manager.generateIcon(states[i], scheme);
        // Only the ready icon becomes a one-colour template; the other states keep their own
        // colours.
        if (states[i].kind == State::Kind::ready) icon = DesignQAImageView::templateTinted(icon, templateColor);
        // Icon i is a 66 square at x = 24 + 96·i; the third is at 216.
        canvas->place(new DesignQAImageView(icon), 24 + 96.0 * i, 22, 66, 66);
    }
    DesignQACapture::capture(*canvas, "menubar-" + name + ".png");
}

// The popover panel whose card is shown, clipped to the card: a holder of the card's size
// with the panel inside, moved so the card fills the holder.
QWidget* cardView(QuickAccessStylePopover* popover) {
    // cardRect is in the popover's own coordinates. Moving the popover by minus its top-left puts
    // the card at the holder's origin: a card at (12, 8) puts the popover at (-12, -8).
    const QRect card = popover->cardRect();
    auto* holder = new QWidget;
    holder->resize(card.size());
    popover->setParent(holder);
    popover->move(-card.topLeft());
    // The qualified call runs QWidget's own show, not a show the popover class may define.
    popover->QWidget::show();
    return holder;
}

// Each popover gets fixed callbacks: these customs, the sample built-ins, none active, and `state`
// as its availability. reload, sizeToFitCard and renderCard then run in that order.
std::unique_ptr<QuickAccessStylePopover> card(const std::vector<kit::StylePickerStyle>& customs, kit::StyleRowState state) {
    auto popover = std::make_unique<QuickAccessStylePopover>();
    popover->noneID = "builtin.none";
    popover->customs = [customs] { return customs; };
    popover->builtIns = [] { return DesignQASamples::pickerBuiltInStyles(); };
    popover->activeStyleID = [] { return std::string("builtin.none"); };
    popover->availability = [state] { return state; };
    popover->reload();
    popover->sizeToFitCard();
    popover->renderCard();
    return popover;
}

// The five capsule buttons; their actions do nothing.
std::vector<CapsuleView::Item> items() {
    using A = QuickAccessFanAction;
    using G = VLIcon::Name;
    const auto noop = [] {};
    // Each item gives the action, its icon, its title and a do-nothing callback, then two empty
    // optionals and a null pointer. The style title carries the sample style name.
    return {{A::style, G::capsuleStyle, "Formatting style — " + DesignQASamples::capsuleStyleName, noop, std::nullopt,
             std::nullopt, nullptr},
            {A::settings, G::capsuleSettings, "Settings", noop, std::nullopt, std::nullopt, nullptr},
            {A::addWord, G::capsuleAdd, "Add word", noop, std::nullopt, std::nullopt, nullptr},
            {A::changeModel, G::capsuleModel, "Change model", noop, std::nullopt, std::nullopt, nullptr},
            {A::language, G::capsuleLanguage, "Language", noop, std::nullopt, std::nullopt, nullptr}};
}

// A capsule's still picture (its glow and, when shown, its own tooltip reach beyond it) placed
// on the canvas so that the capsule itself sits at (x, y), y up.
void placeCapsule(DesignQACanvas& canvas, const CapsuleView& capsule, double x, double y) {
    // Pending fades are run to their end before the capsule's state and picture are read.
    DesignQACapture::finish();
    // The picture reaches shadowRadius + 2 past the capsule on every side.
    const double reach = CapsuleView::shadowRadius + 2;
    QRectF area = QRectF(capsule.rect()).adjusted(-reach, -reach, reach, reach);
    // The tooltip's plate, grown by its shadow margin, is added only while it is visible and not
    // fully transparent.
    if (capsule.tooltipVisible() && capsule.tooltipAlpha() > 0) {
        const double m = CapsuleTooltipWindow::shadowMargin;
        area = area.united(capsule.tooltipPlate().frame.adjusted(-m, -m, m, m));
    }
    // Rounded out to whole pixels. The area starts at -reach or further up and left, so
    // aligned.x() and y() are the picture's negative offsets from the capsule's top-left.
    const QRect aligned = area.toAlignedRect();
    const QImage still = capsule.stillImage();
    auto* view = new DesignQAImageView(still);
    // The capsule's top-left in Qt's coordinates, then the picture's frame around it.
    const QRect at = DesignQACanvas::toQt(x, y, capsule.width(), capsule.height(), canvas.height());
    view->setParent(&canvas);
    view->setGeometry(at.x() + aligned.x(), at.y() + aligned.y(), aligned.width(), aligned.height());
    view->show();
}

// One tooltip picture: anchor and container in the panel's y-up coordinates, with edge choosing
// whether the plate sits above or below the anchor.
struct TooltipCase {
    std::string name;
    std::string title;
    std::optional<std::string> detail;
    VLTooltipEdge edge;
    QRectF anchor;
    QRectF container;
};

}  // namespace

void renderMenuBarIcons() {
    StatusBarIconManager manager;
    bar(manager, hexColor("#1c1a38"), hexColor("#e9e4ff"), "dark", Appearance::dark());
    bar(manager, hexColor("#e9e6f4"), hexColor("#241f4a"), "light", Appearance::light());
}

void renderOrb() {
    auto canvas = darkCanvas(520, 200, overlayCanvasColor);
    struct Orb {
        bool recording;
        bool spinner;
        double x;
    };
    // Idle, recording and spinning orbs side by side at x 30, 130 and 230.
    for (const Orb& o : {Orb{false, false, 30}, Orb{true, false, 130}, Orb{false, true, 230}}) {
        auto* orb = new QuickAccessIconWindow;
        orb->circleView()->isRecording = o.recording;
        orb->circleView()->update();
        orb->circleView()->applyAppearance(false);
        orb->updateAlpha(false);
        if (o.spinner) orb->showLoadingSpinner();
        canvas->place(orb, o.x, 70);
    }
    // With y up, the lock pill at y 120 sits above the loading pill at y 70.
    auto* lock = makePill(QStringLiteral("🔒 locked"), VLFont::system(9, QFont::DemiBold), hexColor("#ffd257"), 8, 2);
    canvas->place(lock, 340, 120);
    auto* loading = makePill(QStringLiteral("Loading Small model… 62%"), VLFont::tabular(VLFont::system(11, QFont::DemiBold)),
                             hexColor("#efeaff"), 11, 4);
    canvas->place(loading, 340, 70);
    DesignQACapture::capture(*canvas, "orb-dark.png");
}

void renderCapsule() {
    using Orientation = CapsuleView::Orientation;
    auto canvas = darkCanvas(560, 240, overlayCanvasColor);
    // Parentless capsules draw their tooltips in their own pictures.
    CapsuleView left(items());
    Appearance::setChoice(&left, Appearance::Choice::dark);
    left.layoutElements(Orientation::diskLeft);
    placeCapsule(*canvas, left, 30, 150);

    CapsuleView right(items());
    Appearance::setChoice(&right, Appearance::Choice::dark);
    right.layoutElements(Orientation::diskRight);
    // Index 1 is the settings button, second in items(); at() throws if there are fewer buttons.
    CapsuleIconButton* settings = right.buttons().at(1);
    // The same (15, 15) point is given as the local, window and screen position.
    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(15, 15));
    // sendEvent delivers at once, so the hover is in effect before applyFill and presentTooltip.
    QCoreApplication::sendEvent(settings, &enter);
    settings->applyFill(false);
    right.presentTooltip(settings);
    placeCapsule(*canvas, right, 30, 40);

    CapsuleView collapsed(items());
    Appearance::setChoice(&collapsed, Appearance::Choice::dark);
    // The collapsed capsule is sized from the fan layout's width for its item count and 48 high
    // before it is laid out.
    collapsed.resize(int(kit::QuickAccessFanLayout::capsuleWidth(collapsed.itemCount())), 48);
    collapsed.layoutElements(Orientation::diskLeft);
    collapsed.enterCollapsedState();
    placeCapsule(*canvas, collapsed, 306, 121);

    // A lone orb at (372, 107), beside the collapsed capsule.
    canvas->place(new QuickAccessIconWindow, 372, 107);
    DesignQACapture::capture(*canvas, "capsule-dark.png");
}

void renderAddWord() {
    const int states = 11;
    const int columns = 4;
    // Rounds up: 11 states in 4 columns need (11 + 3) / 4 = 3 rows, so the canvas is 1680 × 960.
    const int rows = (states + columns - 1) / columns;
    auto canvas = darkCanvas(420.0 * columns, 320.0 * rows, overlayCanvasColor);
    std::vector<QuickAccessAddPopover*> popovers;
    for (int n = 0; n < states; ++n) {
        auto* popover = new QuickAccessAddPopover;
        popover->qaShowState(n);
        popover->renderCard();
        // With y up, state n goes in row n / 4 from the top at y = 20 + 320·(rows − 1 − n/4):
        // state 0 at 660, state 8 at 20.
        canvas->place(popover, 20 + 420.0 * (n % columns), 20 + 320.0 * (rows - 1 - n / columns));
        popovers.push_back(popover);
    }
    // Once shown (polished, fonts final), each panel fits its card again.
    DesignQACapture::showUnmapped(*canvas);
    DesignQACapture::finish();
    // A panel taller than its cell is moved down so its card keeps its top edge.
    for (int n = 0; n < states; ++n) {
        QuickAccessAddPopover* popover = popovers[std::size_t(n)];
        popover->renderCard();
        // A popover's top is at y plus its height, so y is capped at canvas height minus its
        // height. On a 960-high canvas, a 330-high panel goes no higher than 630.
        const double y = std::min(20 + 320.0 * (rows - 1 - n / columns), double(canvas->height() - popover->height()));
        canvas->place(popover, 20 + 420.0 * (n % columns), y);
    }
    DesignQACapture::capture(*canvas, "addword-dark.png");
}

void renderStylePopover() {
    auto canvas = darkCanvas(800, 420, overlayCanvasColor);
    const auto customs = DesignQASamples::pickerCustomStyles();
    std::vector<std::unique_ptr<QuickAccessStylePopover>> popovers;
    popovers.push_back(card(customs, kit::StyleRowState::enabled));
    popovers.push_back(card({}, kit::StyleRowState::enabled));
    popovers.push_back(card(customs, kit::StyleRowState::noKey));
    for (std::size_t i = 0; i < popovers.size(); ++i) {
        // release hands each popover to the holder it is reparented into; the holder is then
        // placed on the canvas.
        QWidget* view = cardView(popovers[i].release());
        // 20 points below the canvas's top edge, so no card loses its top.
        canvas->place(view, 30 + 250.0 * double(i), canvas->height() - 20 - view->height());
    }
    DesignQACapture::capture(*canvas, "style-popover-dark.png");
}

void renderTooltip() {
    namespace G = VLTooltipGeometry;
    const std::string model = DesignQASamples::modelName;
    const TooltipCase cases[] = {
        {"below-centered (cloud indicator)", DesignQASamples::cloudEngineTitle, std::string("Recognized in the cloud"),
         VLTooltipEdge::below, QRectF(140, 210, 24, 24), QRectF(0, 0, 300, 260)},
        {"above-clamped (restyle button, near right edge)", "Re-format", "Style “Письмо” · " + model,
         VLTooltipEdge::above, QRectF(268, 40, 24, 24), QRectF(0, 0, 300, 260)},
        {"below-title-only (AI formatted, no style name)", "Formatted by " + model, std::nullopt, VLTooltipEdge::below,
         QRectF(140, 210, 24, 24), QRectF(0, 0, 300, 260)},
    };
    auto canvas = darkCanvas(980, 300, QColor(23, 20, 50));
    const QFont titleFont = VLTooltipPlateView::titleFont();
    const QFont detailFont = VLTooltipPlateView::detailFont();
    int i = 0;
    for (const TooltipCase& c : cases) {
        // Each case gets its own 300×260 panel, the size of its container, at x 20 + 320·i.
        auto* panel = new DesignQACanvas(300, 260, QColor(33, 29, 69));
        canvas->place(panel, 20 + 320.0 * i, 20, 300, 260);
        auto* marker = new AnchorMarker;
        panel->place(marker, c.anchor.x(), c.anchor.y(), c.anchor.width(), c.anchor.height());

        const QString title = QString::fromStdString(c.title);
        const QString detail = c.detail ? QString::fromStdString(*c.detail) : QString();
        const QSizeF t = G::measure(title, titleFont, G::maxTextWidth);
        // Title height plus 18; with a detail, its height and a further 2 are added.
        double contentHeight = t.height() + 18;
        double textWidth = t.width();
        if (!detail.isEmpty()) {
            const QSizeF d = G::measure(detail, detailFont, G::maxTextWidth);
            contentHeight = t.height() + 18 + d.height() + 2;
            textWidth = std::max(t.width(), d.width());
        }
        // Text width is capped at maxTextWidth, rounded up and given 24 more: text 101.3 wide
        // makes a 126-wide plate.
        const double plateWidth = std::ceil(std::min(textWidth, G::maxTextWidth)) + 24;
        const double half = plateWidth / 2;
        const double plateHeight = std::ceil(contentHeight);
        // The window is 5 taller than the plate.
        const double windowHeight = plateHeight + 5;

        const QRectF& a = c.anchor;
        const QRectF& box = c.container;
        double x;
        {
            const double lo = box.left() + 8;
            const double hi = box.right() - 8 - plateWidth;
            // The plate is centred on the anchor, clamped 8 inside the container's sides. If it
            // can't fit, it is centred on the container instead. In the second case the anchor's
            // centre is 280 and a 126 plate gives 217, clamped to 300 − 8 − 126 = 166.
            x = hi < lo ? box.center().x() - half : std::min(hi, std::max(lo, a.center().x() - half));
        }
        // With y up, a.bottom() is the anchor's top edge. "above" starts the window 8 over it;
        // "below" puts the window's top 8 under the anchor.
        double y = c.edge == VLTooltipEdge::above ? a.bottom() + 8 : a.top() - 8 - windowHeight;
        {
            // y up: the anchor's "bottom" in Qt's QRectF terms is its maxY here.
            const double lo = box.top() + 8;
            const double hi = box.bottom() - 8 - windowHeight;
            // Kept 8 inside the container vertically; if the window is too tall to fit, it is
            // pinned to the lower limit.
            y = hi < lo ? lo : std::min(hi, std::max(lo, y));
        }
        const double limit = plateWidth - 17;
        // The arrow stays at least 17 from either end of the plate and is centred when the plate
        // is under 34 wide. With x 166, anchor middle 280 and a 126 plate: 114, capped at 109.
        const double arrowX = limit < 17 ? half : std::min(limit, std::max(17.0, a.center().x() - x));

        auto* plate = new VLTooltipPlateView;
        G::Layout layout;
        layout.panel = QRectF(x, y, plateWidth, windowHeight);
        layout.edge = c.edge;
        layout.arrowCenterX = arrowX;
        // The plate is set 5 down inside the window for "above" and at 0 for "below", the window's
        // extra 5 lying on the other side.
        layout.plate = QRectF(0, c.edge == VLTooltipEdge::above ? 5 : 0, plateWidth, plateHeight);
        plate->apply(title, detail, layout);
        panel->place(plate, x, y, plateWidth, windowHeight);

        // The printed numbers let the arrow tip, x + arrowX, be checked against the anchor's
        // middle for each case.
        DesignQAConsole::line("[DesignQA] tooltip[" + std::to_string(i) + "] " + c.name + ":");
        DesignQAConsole::line("    anchor=" + N::rect(a.x(), a.y(), a.width(), a.height()) +
              " container=" + N::rect(box.x(), box.y(), box.width(), box.height()));
        DesignQAConsole::line("    plateSize=" + N::pair(plateWidth, plateHeight) + " windowSize=" + N::pair(plateWidth, windowHeight));
        DesignQAConsole::line("    plateOrigin=" + N::pair(x, y) + " arrowCenterX=" + N::shortest(arrowX));
        DesignQAConsole::line("    arrow-tip-x-in-container=" + N::shortest(x + arrowX) + " anchor-midX=" + N::shortest(a.center().x()));
        ++i;
    }
    DesignQACapture::capture(*canvas, "tooltip-dark.png");
}

}  // namespace zeduv::DesignQARenderer
