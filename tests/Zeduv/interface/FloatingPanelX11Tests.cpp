// Floating panels and the tray on a real X display: Xvfb with openbox, and xcompmgr or trayer
// where the test needs them. Each test runs in a process of its own (as CTest runs them).
#include "Zeduv/Interface/CompositorWatch.h"
#include "Zeduv/Interface/FloatingPanel.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "support/QtApp.h"

#include <QLineEdit>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Xlib's macros (None, Bool …) clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

// Fixture whose helpers read a panel's window state straight from the X server through the
// fixture's `display` connection, so each test checks what X holds rather than what Qt reports.
class X11Panels : public testsupport::DesktopTest {
protected:
    // Returns false when the desktop session cannot be brought up; every test then skips with
    // `skipReason` instead of failing.
    bool start(DesktopSession::Options options) { return startDesktop(options); }

    // Returns `viewable(w)` unchanged; on failure it prints Qt's visibility next to X's map_state,
    // so a failed assertion shows which side had not caught up.
    bool shown(QWidget& w) {
        const bool ok = viewable(w);
        if (!ok) {
            XWindowAttributes a{};
            XGetWindowAttributes(display, static_cast<Window>(w.winId()), &a);
            std::fprintf(stderr, "window 0x%lx visible=%d map_state=%d\n", static_cast<unsigned long>(w.winId()), w.isVisible(), a.map_state);
        }
        return ok;
    }

    // Reads an ATOM-list property (at most 32 entries, the length argument being in 32-bit units)
    // and turns each atom into its name. An absent property or a failed read gives an empty
    // vector, and an atom without a name gives an empty string.
    std::vector<std::string> atoms(Window w, const char* property) {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        std::vector<std::string> names;
        if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 32, False, XA_ATOM, &type, &format, &n,
                               &after, &data) == Success && data) {
            auto* list = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < n; ++i) {
                char* name = XGetAtomName(display, list[i]);
                names.emplace_back(name ? name : "");
                if (name) XFree(name);
            }
            XFree(data);
        }
        return names;
    }

    // Reads a single CARDINAL and returns a value only when exactly one item came back. Xlib hands
    // format-32 items back as longs, so the mask keeps just the low 32 bits and 0xFFFFFFFF
    // compares as written.
    std::optional<unsigned long> cardinal(Window w, const char* property) {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success && data && n == 1)
            value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
        // The buffer is freed even when the item count was wrong and no value was taken.
        if (data) XFree(data);
        return value;
    }

    // Lists the window's shape rectangles of the given kind (ShapeBounding or ShapeInput) in
    // window coordinates; a count of zero with a null list gives an empty vector.
    std::vector<QRect> shapeRects(Window w, int kind) {
        int count = 0, ordering = 0;
        std::vector<QRect> rects;
        XRectangle* r = XShapeGetRectangles(display, w, kind, &count, &ordering);
        for (int i = 0; i < count; ++i) rects.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
        if (r) XFree(r);
        return rects;
    }

    // True when any rectangle holds `p`; QRect::contains counts the last column, x + width - 1, as
    // inside.
    static bool covers(const std::vector<QRect>& rects, QPoint p) {
        for (const auto& r : rects)
            if (r.contains(p)) return true;
        return false;
    }
};

// A panel that paints its rounded plate, denser without a compositor.
class Plate : public FloatingPanel {
public:
    using FloatingPanel::FloatingPanel;

protected:
    // Alpha is 220 only when translucent and 255 otherwise, so without a compositor the plate is
    // opaque; the pixels outside the rounded rectangle are left unpainted.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(28, 24, 60, isTranslucent() ? 220 : 255));
        p.drawRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
    }
};

}  // namespace

TEST_F(X11Panels, WithACompositorAPanelIsTranslucentAndUnclipped) {
    // The compositor is asserted as detected first, so the checks below are known to run against a
    // composited display.
    if (!start({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(CompositorWatch::queryDisplay());
    Plate panel({.kind = FloatingPanel::Kind::popupMenu, .cornerRadius = 14});
    panel.setGeometry(100, 100, 220, 120);
    panel.show();
    ASSERT_TRUE(shown(panel));
    EXPECT_TRUE(panel.isTranslucent());
    // An empty mask means Qt did not clip the window; the 32-bit depth lets the compositor blend
    // the antialiased corners.
    EXPECT_TRUE(panel.mask().isEmpty());
    XWindowAttributes a;
    XGetWindowAttributes(display, static_cast<Window>(panel.winId()), &a);
    EXPECT_EQ(a.depth, 32);  // an alpha channel the compositor blends
}

TEST_F(X11Panels, WithoutACompositorAPanelIsClippedToItsRoundedShape) {
    if (!start({.windowManager = true})) GTEST_SKIP() << skipReason;
    // Guards against a compositor being detected, which would turn the shape checks below into a
    // test of the other path.
    ASSERT_FALSE(CompositorWatch::queryDisplay());
    Plate panel({.kind = FloatingPanel::Kind::popupMenu, .cornerRadius = 14});
    panel.setGeometry(100, 100, 220, 120);
    panel.show();
    ASSERT_TRUE(shown(panel));
    EXPECT_FALSE(panel.isTranslucent());
    const auto bounding = shapeRects(static_cast<Window>(panel.winId()), ShapeBounding);
    // With a 14-pixel radius, (0,0) and (219,119), the first and last pixels of the 220x120 panel,
    // fall outside the arcs, while (14,14), the centre of the top-left arc, is inside.
    EXPECT_FALSE(covers(bounding, QPoint(0, 0)));      // the corner is cut away, not black
    EXPECT_FALSE(covers(bounding, QPoint(219, 119)));
    EXPECT_TRUE(covers(bounding, QPoint(14, 14)));
    EXPECT_TRUE(covers(bounding, QPoint(110, 60)));
}

TEST_F(X11Panels, TheWindowTypeReadsAsAskedAndThePanelIsOnEveryDesktop) {
    if (!start({.windowManager = true})) GTEST_SKIP() << skipReason;
    // One panel per kind, hidden at the end of each pass so that only one panel is shown at a
    // time.
    for (auto kind : {FloatingPanel::Kind::tooltip, FloatingPanel::Kind::popupMenu, FloatingPanel::Kind::notification,
                      FloatingPanel::Kind::utility}) {
        Plate panel({.kind = kind});
        panel.setGeometry(40, 40, 120, 40);
        panel.show();
        ASSERT_TRUE(shown(panel)) << FloatingPanel::windowTypeName(kind);
        const auto types = atoms(static_cast<Window>(panel.winId()), "_NET_WM_WINDOW_TYPE");
        ASSERT_FALSE(types.empty());
        // Under EWMH the first entry is the preferred type, so the front must be the kind's own
        // name.
        EXPECT_EQ(types.front(), FloatingPanel::windowTypeName(kind));
        // The window manager keeps the panel on every desktop (0xFFFFFFFF).
        EXPECT_EQ(cardinal(static_cast<Window>(panel.winId()), "_NET_WM_DESKTOP"), 0xFFFFFFFFul)
            << FloatingPanel::windowTypeName(kind);
        panel.hide();
    }
}

TEST_F(X11Panels, APanelThatTakesNoFocusLeavesItWhereItWas) {
    if (!start({.windowManager = true})) GTEST_SKIP() << skipReason;
    QWidget window;
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.setGeometry(300, 300, 300, 80);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Waits until focus has reached the field before X's focus window is recorded; otherwise
    // `before` could be read while activation is still under way.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == field; }));
    Window before = 0;
    int revert;
    XGetInputFocus(display, &before, &revert);

    Plate panel({.kind = FloatingPanel::Kind::popupMenu, .cornerRadius = 10});
    panel.setGeometry(320, 200, 200, 80);
    panel.show();
    ASSERT_TRUE(shown(panel));
    // An always-false predicate simply pumps events for 300 ms.
    pumpUntil([] { return false; }, 300ms);  // give the window manager its chance to move focus
    Window after = 0;
    XGetInputFocus(display, &after, &revert);
    // X's input focus, Qt's focus widget and the active window must all be unchanged after the
    // panel appears.
    EXPECT_EQ(after, before);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

TEST_F(X11Panels, AnInputRegionLetsClicksOutsideItThrough) {
    if (!start({.windowManager = true})) GTEST_SKIP() << skipReason;
    Plate panel({.kind = FloatingPanel::Kind::utility});
    panel.setGeometry(100, 100, 200, 100);
    // The input region covers x 0 to 79 of the 200-pixel panel, so (40,50) takes clicks and
    // (150,50) does not.
    panel.setInputRegion(QRegion(0, 0, 80, 100));
    panel.show();
    ASSERT_TRUE(shown(panel));
    auto input = shapeRects(static_cast<Window>(panel.winId()), ShapeInput);
    EXPECT_TRUE(covers(input, QPoint(40, 50)));
    EXPECT_FALSE(covers(input, QPoint(150, 50)));
    // An empty region gives input back to the whole window; XSync waits for the server to apply it
    // before the rectangles are read again.
    panel.setInputRegion({});
    XSync(display, False);
    input = shapeRects(static_cast<Window>(panel.winId()), ShapeInput);
    EXPECT_TRUE(covers(input, QPoint(150, 50)));
}

TEST_F(X11Panels, ATrayIconHasAGeometryAndAClickActivatesIt) {
    if (!start({.windowManager = true, .tray = true})) GTEST_SKIP() << skipReason;
    // The tray started with the session may take a while to claim its selection, so the test waits
    // for it.
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    QPixmap pixmap(22, 22);
    pixmap.fill(QColor("#a76cff"));
    QSystemTrayIcon icon{QIcon(pixmap)};
    std::vector<QSystemTrayIcon::ActivationReason> reasons;
    QObject::connect(&icon, &QSystemTrayIcon::activated, [&](QSystemTrayIcon::ActivationReason r) { reasons.push_back(r); });
    icon.show();
    ASSERT_TRUE(pumpUntil([&] { return !icon.geometry().isEmpty(); })) << "the tray gave the icon no place";
    // The pointer is over the icon once the tray has embedded, mapped and placed it.
    QPoint centre;
    // Moves the pointer with XTest on every round, because the tray may still be moving the icon.
    // It succeeds only when X reports a child window under the pointer at the centre and the
    // icon's centre did not change during the round.
    ASSERT_TRUE(pumpUntil([&] {
        centre = icon.geometry().center();
        XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), CurrentTime);
        Window root, child;
        int rx, ry, wx, wy;
        unsigned int mask;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return child != 0 && child != DefaultRootWindow(display) && rx == centre.x() && icon.geometry().center() == centre;
    }));
    // A short settle before clicking, so the press does not land while the tray is still placing
    // the icon.
    pumpUntil([] { return false; }, 200ms);
    // Button 1 pressed and released at the pointer's position. XFlush sends both, since nothing
    // else would send them before events are pumped.
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return !reasons.empty(); }));
    // A single left click is reported as Trigger.
    EXPECT_EQ(reasons.front(), QSystemTrayIcon::Trigger);
}

// Design points put y = 0 at the bottom of the primary screen. For example (10,20,100,50) on an
// 800-high screen becomes y = 800 - 20 - 50 = 730. With the screen at (100,50), (0,0,10,10)
// becomes x = 100 and y = 50 + 800 - 10 = 840.
TEST(ScreenPoints, DesignPointsFlipAtTheBottomOfThePrimaryScreen) {
    const QRect primary(0, 0, 1280, 800);
    EXPECT_EQ(ScreenPoints::toQt(QRectF(10, 20, 100, 50), primary), QRectF(10, 730, 100, 50));
    EXPECT_EQ(ScreenPoints::toQt(QPointF(0, 0), primary), QPointF(0, 800));
    EXPECT_EQ(ScreenPoints::fromQt(QRectF(10, 730, 100, 50), primary), QRectF(10, 20, 100, 50));
    const QRect offset(100, 50, 1280, 800);  // a primary screen not at the origin
    const QRectF r(33.5, 12.25, 40, 20);
    EXPECT_EQ(ScreenPoints::fromQt(ScreenPoints::toQt(r, offset), offset), r);
    EXPECT_EQ(ScreenPoints::toQt(QRectF(0, 0, 10, 10), offset), QRectF(100, 840, 10, 10));
}
