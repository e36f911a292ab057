/*
 * Builds the welcome step's widgets on the first view() call and keeps their colours in step with
 * the appearance. buildView stacks a hero group (brand row, headline, subtitle with key caps) and
 * three value rows between two equal stretches. Each maker that needs appearance-dependent colours
 * pushes a closure into recoloring_, and applyColors runs them all, then places the glow again.
 * The glow is its own widget, parented to the top-level window and placed by layoutGlow whenever
 * the root reports an appearance or placement change.
 */
#include "Zeduv/Onboarding/WelcomeStepVC.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLGradient.h"
#include "Zeduv/Onboarding/AppearanceAwareView.h"
#include "Zeduv/Onboarding/HeadlineView.h"
#include "Zeduv/Onboarding/OnboardingKeyCaps.h"
#include "Zeduv/Onboarding/PermissionCardParts.h"
#include "platform/core/Defaults.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// The system fixed-pitch font at a pixel size rounded half up, so 11.5 gives 12 and 12 stays 12.
QFont mono(double size, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(static_cast<int>(size + 0.5));
    f.setWeight(weight);
    return f;
}

// The brand mark: the bundle's image in a circle.
class BrandImage : public QWidget {
public:
    // Looks for the BrandBlob png first and falls back to the app icon. With no bundle or neither
    // file, the pixmap stays null and paintEvent draws nothing.
    explicit BrandImage(QWidget* parent) : QWidget(parent) {
        setFixedSize(22, 22);
        if (const auto& bundle = ResourceBundle::zeduvResources()) {
            auto file = bundle->url("BrandBlob", "png");
            if (!file) file = bundle->url("AppIcon", "icns");
            if (file) image_ = QPixmap(QString::fromStdString(file->string()));
        }
    }

protected:
    // Clips to the ellipse inscribed in the 22 × 22 frame, so the square pixmap, scaled to the
    // whole rect, shows as a circle.
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        p.drawPixmap(rect(), image_);
    }

private:
    QPixmap image_;
};

// A value row: a coloured rule down its leading edge, its title and body beside it.
class ValueRow : public QWidget {
public:
    explicit ValueRow(QWidget* parent) : QWidget(parent) {}
    void setRuleColor(const QColor& color) {
        ruleColor_ = color;
        update();
    }
    const QColor& ruleColor() const { return ruleColor_; }

protected:
    // Only the 2-px rule is painted here, with a 1-px radius rounding its ends. The title and body
    // are child labels placed by the row's layout, whose left margin keeps them clear of the rule.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ruleColor_);
        p.drawRoundedRect(QRectF(0, 0, 2, height()), 1, 1);
    }

private:
    QColor ruleColor_;
};
// The soft violet glow: a radial gradient stretched to its frame, fading out at 70 % of its
// radius. Clicks go through it.
class GlowView : public QWidget {
public:
    explicit GlowView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QColor color;

protected:
    // The painter is mapped so the frame spans -1..1 on both axes, which turns a radius-1 gradient
    // into an ellipse stretched to the frame. Alpha falls from 0.2 at the centre to 0 at 0.7 and
    // stays 0 out to the edge, so the corners stay clear.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor soft = color, clear = color;
        soft.setAlphaF(0.2);
        clear.setAlphaF(0);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(width() / 2.0, height() / 2.0);
        QRadialGradient gradient(QPointF(0, 0), 1);
        gradient.setColorAt(0, soft);
        gradient.setColorAt(0.7, clear);
        gradient.setColorAt(1, clear);
        p.fillRect(QRectF(-1, -1, 2, 2), gradient);
    }
};
}  // namespace

WelcomeStepVC::WelcomeStepVC(platform::core::Defaults* defaults) : defaults_(defaults) {}

// The glow is a child of the window, not of the step's view, so deleting the view alone would
// leave it behind. data() is null for a widget that is already gone, and deleting null does
// nothing.
WelcomeStepVC::~WelcomeStepVC() {
    delete glow_.data();
    delete view_.data();
}

std::optional<QString> WelcomeStepVC::footerHint() const { return Lq("onboarding.welcome.footer.hint"); }

QString WelcomeStepVC::hotkeyCapName(const platform::core::Defaults& defaults) {
    return QString::fromStdString(OnboardingKeyCaps::hotkeyCapName(defaults));
}

// Example with cap "Fn": "Hold %@ to talk" splits into "Hold " and " to talk", giving [Hold, Fn as
// cap, to talk]. "%@ to talk" has an empty first piece, which is dropped, but the cap after it
// stays: [Fn, to talk]. A format without "%@" yields one text part and no cap. Only spaces and
// tabs are trimmed.
std::vector<WelcomeStepVC::SubtitlePart> WelcomeStepVC::subtitleParts(const QString& format, const QString& cap) {
    std::vector<SubtitlePart> parts;
    const QStringList pieces = format.split(QStringLiteral("%@"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        qsizetype start = 0, end = piece.size();
        while (start < end && (piece[start] == ' ' || piece[start] == '\t')) ++start;
        while (end > start && (piece[end - 1] == ' ' || piece[end - 1] == '\t')) --end;
        piece = piece.mid(start, end - start);
        if (!piece.isEmpty()) parts.push_back({piece, false});
        if (i + 1 < pieces.size()) parts.push_back({cap, true});
    }
    return parts;
}

// view_ turns null if the root widget is destroyed, and a later call then builds a fresh one.
QWidget* WelcomeStepVC::view() {
    if (!view_) buildView();
    return view_;
}

// The makers parent their widgets to view_, so view_ must be set first. applyColors runs after
// them so that recoloring_ already holds every closure. Before the view sits in a window,
// layoutGlow only records glowRect_.
void WelcomeStepVC::buildView() {
    view_ = new AppearanceAwareView;
    AppearanceAwareView* root = view_;
    root->onAppearanceChange = [this] { applyColors(); };
    root->onPlacementChange = [this] { layoutGlow(); };
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(46, 0, 46, 0);
    outer->setSpacing(0);
    outer->addStretch(1);
    outer->addWidget(makeHeroGroup());
    outer->addSpacing(38);
    outer->addWidget(makeValuesGroup());
    outer->addStretch(1);
    applyColors();
    ChromaPaneViewController::letTheWindowDecideTheWidth(root);
}

// Example: a step 600 wide whose top lies 60 below the window's top gives topY = -60 and glowRect_
// = (156 - 520, -60 - 240, 1040, 480) = (-364, -300, 1040, 480). Its centre is then at x 156 (26 %
// of the width) and y -60, the window's top edge.
void WelcomeStepVC::layoutGlow() {
    if (!view_) return;
    // The window's top edge in the step's coordinates: the glow's centre sits on it, at 26 %
    // of the step's width. The glow reaches beyond the step (up to the window's edge, behind
    // the progress header), so it is a view of the window's own, behind everything else in it;
    // a view of the step host would stop in a hard line at the host's top.
    QWidget* top = view_->window();
    const double topY = top != view_ ? -view_->mapTo(top, QPoint(0, 0)).y() : 0;
    glowRect_ = QRectF(0.26 * view_->width() - 520, topY - 240, 1040, 480);
    // Not placed while the step is its own top-level widget or hidden. In that case only glowRect_
    // is updated and any existing glow is hidden.
    const bool placed = top != view_ && view_->isVisible();
    if (!placed) {
        if (glow_) glow_->hide();
        return;
    }
    // A glow left in another window, after the step was moved, is deleted and a new one is made in
    // the current window.
    if (!glow_ || glow_->parentWidget() != top) {
        delete glow_.data();
        glow_ = new GlowView(top);
    }
    // Moves the rect into window coordinates. With an origin of (0, 60), the top of -300 becomes
    // -240, which puts the centre on y 0.
    const QPoint origin = view_->mapTo(top, QPoint(0, 0));
    glow_->setGeometry(glowRect_.translated(origin).toAlignedRect());
    static_cast<GlowView*>(glow_.data())->color = VLColor::accent().resolve(view_);
    // Placed below its sibling widgets in the window, so it paints behind the header and the step
    // host.
    glow_->lower();
    glow_->show();
}

// The glow is repainted even when its geometry did not change, so a new accent colour shows.
void WelcomeStepVC::applyColors() {
    for (const auto& recolor : recoloring_) recolor();
    layoutGlow();
    if (glow_) glow_->update();
}

QWidget* WelcomeStepVC::makeHeroGroup() {
    auto* group = new QWidget(view_);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(makeBrandRow(), 0, Qt::AlignLeft);
    // Kept for the headline() accessor, which tests use. The group owns the widget.
    headline_ = new HeadlineView(Lq("onboarding.welcome.title.l1"), Lq("onboarding.welcome.title.l2"),
                                 Lq("onboarding.welcome.title.accent"), group);
    column->addWidget(headline_);
    column->addWidget(makeSubtitleRow(), 0, Qt::AlignLeft);
    return group;
}

QWidget* WelcomeStepVC::makeBrandRow() {
    auto* row = new QWidget(view_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(new BrandImage(row), 0, Qt::AlignVCenter);
    auto* name = new KitLabel(QStringLiteral("ZEDUV"), row);
    QFont font = mono(11.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.61);
    name->setFont(font);
    name->setColor(VLColor::textSecondary());
    layout->addWidget(name, 0, Qt::AlignVCenter);
    return row;
}

QWidget* WelcomeStepVC::makeSubtitleRow() {
    auto* row = new QWidget(view_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The key name comes from the store given to the constructor, or from the standard store when
    // none was given.
    const QString cap = hotkeyCapName(defaults_ ? *defaults_ : platform::core::Defaults::standard());
    for (const auto& part : subtitleParts(Lq("onboarding.welcome.subtitle"), cap)) {
        if (part.isCap) {
            layout->addWidget(makeKeyCap(part.text), 0, Qt::AlignVCenter);
            continue;
        }
        auto* text = new KitLabel(part.text, row);
        text->setFont(VLFont::system(13));
        text->setColor(VLColor::textSecondary());
        layout->addWidget(text, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* WelcomeStepVC::makeKeyCap(const QString& text) {
    // Key-cap texts are recorded in creation order, which is the order the subtitle shows them.
    keyCaps_.push_back(text);
    auto* cap = new TintedBox(view_);
    cap->setCornerRadius(8);
    auto* layout = new QHBoxLayout(cap);
    layout->setContentsMargins(10, 5, 10, 5);
    auto* label = new KitLabel(text, cap);
    label->setFont(mono(12, QFont::DemiBold));
    label->setColor(VLColor::textPrimary());
    layout->addWidget(label);
    QPointer<TintedBox> weak(cap);
    // The closure holds a QPointer, so a cap destroyed before a later appearance change is skipped
    // rather than touched.
    recoloring_.push_back([weak] {
        if (!weak) return;
        weak->setFill(VLColor::surfaceRaised());
        weak->setBorder(VLColor::hairline(), 1);
    });
    return cap;
}

QWidget* WelcomeStepVC::makeValuesGroup() {
    auto* group = new QWidget(view_);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(makeValueRow(Lq("onboarding.welcome.value1.title"), Lq("onboarding.welcome.value1.body"), 0));
    column->addWidget(makeValueRow(Lq("onboarding.welcome.value2.title"), Lq("onboarding.welcome.value2.body"), 1));
    column->addWidget(makeValueRow(Lq("onboarding.welcome.value3.title"), Lq("onboarding.welcome.value3.body"), 2));
    return group;
}

// ruleIndex picks comet colour min(ruleIndex, 2), so indices 0, 1 and 2 map to the gradient's
// three colours in order. The colours follow the root's appearance, or the application's
// appearance once the root is gone.
QWidget* WelcomeStepVC::makeValueRow(const QString& title, const QString& body, int ruleIndex) {
    auto* row = new ValueRow(view_);
    auto* text = new QVBoxLayout(row);
    // Leaves room for the 2-px rule plus a 15-px gap before the text.
    text->setContentsMargins(2 + 15, 0, 0, 0);
    text->setSpacing(3);
    QPointer<ValueRow> weakRow(row);
    QPointer<QWidget> root(view_.data());
    recoloring_.push_back([weakRow, root, ruleIndex] {
        if (!weakRow) return;
        const auto comet = VLGradient::cometColors(root ? Appearance::of(root) : Appearance::application());
        weakRow->setRuleColor(comet[static_cast<std::size_t>(std::min(ruleIndex, 2))]);
    });

    auto* titleLabel = new KitLabel(title, row);
    QFont titleFont = VLFont::display(15, 700);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
    titleLabel->setFont(titleFont);
    titleLabel->setColor(VLColor::textPrimary());
    // The title stays on one line and is cut with an ellipsis, while the body wraps with 18.75-px
    // lines.
    titleLabel->setElideMode(Qt::ElideRight);
    auto* bodyLabel = new KitLabel(body, row);
    bodyLabel->setFont(VLFont::system(12.5));
    bodyLabel->setColor(VLColor::textSecondary());
    makeWrapping(bodyLabel);
    bodyLabel->setLineHeight(18.75);
    text->addWidget(titleLabel);
    text->addWidget(bodyLabel);
    return row;
}

}  // namespace zeduv
