// Pictures of every control, dark and light, for a person to look at:
// <build>/renders/controls/<name>-dark.png and -light.png.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLCometSpinner.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Interface/VLRadioDot.h"
#include "Zeduv/Interface/VLSegmented.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLSpinnerRing.h"
#include "Zeduv/Interface/VLStepperPill.h"
#include "Zeduv/Interface/VLToggle.h"
#include "support/RenderPng.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace zeduv;
using controlstest::ControlsTest;
using controlstest::MotionScope;

namespace {

// A sheet on the pane surface with controls in a grid.
class Sheet : public QWidget {
public:
    // The 20-pixel margin matters: drawnPixels reads the background at (4, 4), which falls in that
    // margin.
    Sheet() {
        grid = new QGridLayout(this);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(14);
    }
    // The sheet's own layout; each test adds its controls and captions to it.
    QGridLayout* grid;

    // A caption is remembered, so controls() leaves it out of the drawing check. The caller still
    // adds it to the grid.
    KitLabel* caption(const QString& text) {
        auto* label = new KitLabel(text);
        label->setColor(VLColor::textTertiary());
        captions.insert(label);
        return label;
    }

    // The controls laid on the sheet: every child but the captions.
    std::vector<QWidget*> controls() const {
        std::vector<QWidget*> out;
        // Only direct children are taken, so widgets inside a control are not checked on their
        // own.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!captions.contains(child)) out.push_back(child);
        return out;
    }

    QSet<QWidget*> captions;

protected:
    // Fills with surface2 resolved for the sheet's appearance, so the dark and light pictures get
    // different backgrounds.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), VLColor::surface2().resolve(this));
    }
};

// Sends an enter event at (2, 2) for the local, scene and global positions, so the control sees a
// hover without any real mouse movement.
void hoverCorner(QWidget* w) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

// How many pixels of the control's rectangle differ from the sheet's background (its corner).
int drawnPixels(const QImage& picture, const QWidget& control) {
    // Geometry is in logical pixels, while the image may be scaled. Scaling by the ratio and
    // aligning outward covers every physical pixel. For example, at ratio 2 a control at (20, 20)
    // sized 30 × 10 maps to (40, 40) sized 60 × 20. The intersection then keeps the area inside
    // the image.
    const double ratio = picture.devicePixelRatio();
    const QRectF logical(control.geometry());
    const QRect area = QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & picture.rect();
    // (4, 4) lies in the sheet's margin, so it holds plain background.
    const QRgb background = picture.pixel(4, 4);
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) drawn += picture.pixel(x, y) != background;
    return drawn;
}

// Each control shows in both pictures: some of the pixels inside its rectangle are its own.
void expectEveryControlDraws(const Sheet& sheet, const testsupport::RenderedPng& png) {
    ASSERT_FALSE(png.dark.isNull());
    ASSERT_FALSE(png.light.isNull());
    // Different corner colours show that both appearances were really rendered.
    EXPECT_NE(png.dark.pixel(4, 4), png.light.pixel(4, 4)) << "the sheet follows the appearance";
    const std::vector<QWidget*> controls = sheet.controls();
    ASSERT_FALSE(controls.empty());
    for (const QImage* picture : {&png.dark, &png.light})
        for (const QWidget* control : controls) {
            const QSize size = control->size();
            // The threshold is 2 percent of the control's area, with a floor of 8. A 300 × 32
            // field needs 192 differing pixels; a 15 × 15 dot gives 225 / 50 = 4, so the floor of
            // 8 applies.
            EXPECT_GE(drawnPixels(*picture, *control), std::max(8, size.width() * size.height() / 50))
                << control->metaObject()->className() << " at " << control->x() << "," << control->y() << " in the "
                << (picture == &png.dark ? "dark" : "light") << " picture draws (nearly) nothing";
        }
}

// Lays the sheet out, shows it offscreen, writes both pictures and checks every control in them.
void render(Sheet& sheet, const char* name) {
    sheet.grid->setRowStretch(sheet.grid->rowCount(), 1);  // spare height goes below the rows
    sheet.adjustSize();
    sheet.show();
    // Processing events lets layout and pending paints settle before the pictures are taken.
    QApplication::processEvents();
    expectEveryControlDraws(sheet, testsupport::renderPng(sheet, "controls", name));
}

class RenderTest : public ControlsTest {
protected:
    // As a member, the scope holds reduced motion for the fixture's whole life, which covers every
    // render in the test.
    MotionScope still_{true};  // spinners and sweeps at rest in the pictures
};

TEST_F(RenderTest, Buttons) {
    Sheet sheet;
    const std::pair<VLButton::Style, const char*> styles[] = {
        {VLButton::Style::primary, "Primary"},     {VLButton::Style::secondary, "Secondary"},
        {VLButton::Style::destructive, "Delete"},  {VLButton::Style::upgrade, "Upgrade"},
        {VLButton::Style::comet, "Download"},      {VLButton::Style::link, "Cancel"},
        {VLButton::Style::outline, "Outline"},
    };
    const std::pair<VLButton::Size, const char*> sizes[] = {
        {VLButton::Size::hero, "hero"}, {VLButton::Size::regular, "regular"},
        {VLButton::Size::medium, "medium"}, {VLButton::Size::compact, "compact"}};
    // Row 0 holds one caption per size and state, 4 × 5 = 20 columns after caption column 0. Each
    // later row is one style.
    const char* states[] = {"rest", "hover", "pressed", "disabled", "working"};
    int column = 1;
    for (const auto& [size, sizeName] : sizes)
        for (const char* state : states) sheet.grid->addWidget(sheet.caption(QString("%1 %2").arg(sizeName, state)), 0, column++);
    std::vector<VLButton*> pressed;
    int row = 1;
    for (const auto& [style, title] : styles) {
        sheet.grid->addWidget(sheet.caption(title), row, 0);
        column = 1;
        for (const auto& [size, sizeName] : sizes) {
            for (const char* state : states) {
                auto* button = new VLButton(title, style, size);
                // Only the primary, regular, resting button gets the trailing arrow, so the
                // picture shows it once.
                if (style == VLButton::Style::primary && size == VLButton::Size::regular && QString(state) == "rest")
                    button->setArrow(VLButton::Arrow::trailing);
                const QString s(state);
                if (s == "disabled") button->setEnabled(false);
                if (s == "working") button->setWorking(true);
                sheet.grid->addWidget(button, row, column++, Qt::AlignLeft | Qt::AlignVCenter);
                // Hover is sent as each button is added. Pressed buttons are collected and pressed
                // only after the sheet is shown and events are processed.
                if (s == "hover") hoverCorner(button);
                if (s == "pressed") pressed.push_back(button);
            }
        }
        ++row;
    }
    sheet.adjustSize();
    sheet.show();
    QApplication::processEvents();
    for (VLButton* button : pressed) {
        // Each collected button is hovered again, then pressed at (3, 3), and held down while both
        // pictures are taken.
        hoverCorner(button);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
    }
    expectEveryControlDraws(sheet, testsupport::renderPng(sheet, "controls", "buttons"));
    // Each press is released at (−50, −50), outside its button, once the pictures exist.
    for (VLButton* button : pressed) QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-50, -50));
}

TEST_F(RenderTest, Badges) {
    Sheet sheet;
    const std::pair<VLBadge::Style, const char*> styles[] = {
        {VLBadge::Style::aiStyle(), "AI STYLE"},
        {VLBadge::Style::aiFailed(), "AI FAILED"},
        {VLBadge::Style::recommended(), "RECOMMENDED"},
        {VLBadge::Style::active(), "ACTIVE"},
        {VLBadge::Style::pinned(), "PINNED"},
        {VLBadge::Style::neutral(), "NEUTRAL"},
        {VLBadge::Style::custom(vlDynamic(QColor(94, 168, 255, 56), QColor(47, 111, 224, 56)),
                                vlDynamic(QColor("#cfe4ff"), QColor("#1a4489"))),
         "FALL-BACK"},
    };
    int row = 0;
    // Each style appears at tag size in column 0 and control size in column 1, left-aligned so
    // each keeps its natural width.
    for (const auto& [style, text] : styles) {
        sheet.grid->addWidget(new VLBadge(text, style, VLBadge::Size::tag), row, 0, Qt::AlignLeft);
        sheet.grid->addWidget(new VLBadge(text, style, VLBadge::Size::control), row, 1, Qt::AlignLeft);
        ++row;
    }
    render(sheet, "badges");
}

TEST_F(RenderTest, Banners) {
    Sheet sheet;
    const QString longText = "Formatting styles need a cloud key of your own. Add one in the engine settings and this style works again.";
    int row = 0;
    // Every banner added this way is fixed at 460 wide and takes the next row.
    const auto add = [&](VLBanner* banner) {
        banner->setFixedWidth(460);
        sheet.grid->addWidget(banner, row++, 0);
    };
    add(new VLBanner(VLBanner::Kind::premium, QStringLiteral("No cloud key"), longText, QStringLiteral("Get a key")));
    add(new VLBanner(VLBanner::Kind::premium, std::nullopt, "This style needs your own cloud key.", QStringLiteral("Get a key")));
    add(new VLBanner(VLBanner::Kind::info, QStringLiteral("Heads up"), "A new model is ready to download."));
    add(new VLBanner(VLBanner::Kind::warning, std::nullopt, "The last rewrite failed; the plain transcript was pasted."));
    add(new VLBanner(VLBanner::Kind::success, std::nullopt, "Microphone access granted.", std::nullopt, QStringLiteral("✓")));
    add(new VLBanner(VLBanner::Kind::pending, std::nullopt, "Waiting for permissions…"));
    // The same long premium banner again, at 300 wide and left-aligned, to show it at a narrower
    // width.
    auto* narrow = new VLBanner(VLBanner::Kind::premium, QStringLiteral("No cloud key"), longText, QStringLiteral("Get a key"));
    narrow->setFixedWidth(300);
    sheet.grid->addWidget(narrow, row++, 0, Qt::AlignLeft);
    render(sheet, "banners");
}

TEST_F(RenderTest, Fields) {
    Sheet sheet;
    auto* search = new VLPillField("Search your words…", QStringLiteral("magnifyingglass"));
    auto* filled = new VLPillField("Word", std::nullopt);
    filled->textField->setText("Kubernetes");
    filled->setShowsRestingBorder(true);
    auto* focused = new VLPillField("Paste your key", std::nullopt);
    auto* warned = new VLPillField("Word", std::nullopt);
    warned->textField->setText("already there");
    warned->setWarningTint(VLColor::destructive());
    auto* medium = new VLPillField("Style name", std::nullopt);
    medium->setFontSize(12.5);
    medium->setFontWeight(QFont::Medium);
    medium->setCornerRadiusOverride(12.0);
    medium->setFixedHeight(34);
    auto* stepper = new VLStepperPill(0.3, "sec");
    int row = 0;
    // The five pill fields share a width of 300. The stepper is added after them at its own width.
    for (QWidget* w : std::initializer_list<QWidget*>{search, filled, focused, warned, medium}) {
        w->setFixedWidth(300);
        sheet.grid->addWidget(w, row++, 0);
    }
    sheet.grid->addWidget(stepper, row++, 0, Qt::AlignLeft);
    sheet.adjustSize();
    sheet.show();
    // The test waits for the sheet's window to become active before setting focus, so the focused
    // field is in focus when the pictures are taken.
    sheet.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
    focused->textField->setFocus();
    render(sheet, "fields");
}

TEST_F(RenderTest, Choices) {
    Sheet sheet;
    auto* on = new VLToggle(true);
    auto* off = new VLToggle(false);
    auto* disabled = new VLToggle(true);
    disabled->setEnabled(false);
    sheet.grid->addWidget(on, 0, 0);
    sheet.grid->addWidget(off, 0, 1);
    sheet.grid->addWidget(disabled, 0, 2);
    // The segmented control spans all three columns, left-aligned, so its width does not stretch
    // the toggle columns.
    sheet.grid->addWidget(new VLSegmented({"Day", "Week", "Month"}, 1), 1, 0, 1, 3, Qt::AlignLeft);
    auto* inlined = new VLSelect({"Default microphone", "USB"}, VLSelect::Size::inlined);
    auto* field = new VLSelect({"English", "German"}, VLSelect::Size::field);
    field->setFixedWidth(260);
    auto* off2 = new VLSelect({"Unavailable"}, VLSelect::Size::inlined);
    off2->setEnabled(false);
    sheet.grid->addWidget(inlined, 2, 0, 1, 3, Qt::AlignLeft);
    sheet.grid->addWidget(field, 3, 0, 1, 3, Qt::AlignLeft);
    sheet.grid->addWidget(off2, 4, 0, 1, 3, Qt::AlignLeft);
    int column = 0;
    for (int variant = 0; variant < 4; ++variant) {
        auto* dot = new VLRadioDot;
        dot->setFixedSize(15, 15);
        // Variant 0 is plain, 1 is hovered, 2 is selected, and 3 is selected with badge 3.
        dot->selected = variant >= 2;
        dot->hovering = variant == 1;
        if (variant == 3) dot->badgeNumber = 3;
        sheet.grid->addWidget(dot, 5, column++);
    }
    render(sheet, "choices");
}

TEST_F(RenderTest, Sliders) {
    Sheet sheet;
    auto* continuous = new VLSlider(0.37, 0, 1);
    auto* stops = new VLSlider(0.37, 0, 1, 5);
    auto* disabled = new VLSlider(0.6, 0, 1, 3);
    disabled->setEnabled(false);
    int row = 0;
    // A continuous slider, one with 5 stops, and a disabled one with 3 stops, all 220 wide.
    for (VLSlider* s : {continuous, stops, disabled}) {
        s->setFixedWidth(220);
        sheet.grid->addWidget(s, row++, 0);
    }
    sheet.grid->addWidget(new VLStepperPill(1.5, "sec"), row++, 0, Qt::AlignLeft);
    render(sheet, "sliders");
}

TEST_F(RenderTest, Progress) {
    Sheet sheet;
    int row = 0;
    // Empty, partly filled and full bars, all 260 wide and spanning both columns.
    for (double value : {0.0, 0.35, 1.0}) {
        auto* bar = new VLProgressBar;
        bar->setFixedWidth(260);
        bar->setProgress(value, false);
        sheet.grid->addWidget(bar, row++, 0, 1, 2);
    }
    auto* solid = new VLProgressBar;
    solid->setFixedWidth(260);
    solid->setFillColor(QColor("#58d68d"));
    solid->setProgress(0.6, false);
    sheet.grid->addWidget(solid, row++, 0, 1, 2);
    auto* indeterminate = new VLProgressBar;
    indeterminate->setFixedWidth(260);
    indeterminate->setIndeterminate(true);
    sheet.grid->addWidget(indeterminate, row++, 0, 1, 2);
    // The fixture's reduced motion keeps the ring, the comet and the indeterminate sweep still in
    // the pictures.
    auto* ring = new VLSpinnerRing;
    ring->setFixedSize(18, 18);
    ring->startSpinning();
    auto* comet = new VLCometSpinner;
    comet->setFixedSize(24, 24);
    sheet.grid->addWidget(ring, row, 0, Qt::AlignLeft);
    sheet.grid->addWidget(comet, row, 1, Qt::AlignLeft);
    render(sheet, "progress");
}

}  // namespace
