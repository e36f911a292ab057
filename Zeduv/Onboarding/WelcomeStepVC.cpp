#include "Zeduv/Onboarding/WelcomeStepVC.h"

#include "Zeduv/App/L.h"
#include "Zeduv/App/ResourceBundle.h"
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
QString tr(const char* key) { return QString::fromStdString(L(key)); }

QFont mono(double size, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(static_cast<int>(size + 0.5));
    f.setWeight(weight);
    return f;
}

// The brand mark: the bundle's image in a circle.
class BrandImage : public QWidget {
public:
    explicit BrandImage(QWidget* parent) : QWidget(parent) {
        setFixedSize(22, 22);
        if (const auto& bundle = ResourceBundle::zeduvResources()) {
            auto file = bundle->url("BrandBlob", "png");
            if (!file) file = bundle->url("AppIcon", "icns");
            if (file) image_ = QPixmap(QString::fromStdString(file->string()));
        }
    }

protected:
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

// A value row's coloured rule.
class RuleView : public TintedBox {
public:
    explicit RuleView(QWidget* parent) : TintedBox(parent) {
        setFixedWidth(2);
        setCornerRadius(1);
    }
};
}  // namespace

WelcomeStepVC::WelcomeStepVC(platform::core::Defaults* defaults) : defaults_(defaults) {}

WelcomeStepVC::~WelcomeStepVC() { delete view_.data(); }

std::optional<QString> WelcomeStepVC::footerHint() const { return tr("onboarding.welcome.footer.hint"); }

QString WelcomeStepVC::hotkeyCapName(const platform::core::Defaults& defaults) {
    return QString::fromStdString(OnboardingKeyCaps::hotkeyCapName(defaults));
}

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

QWidget* WelcomeStepVC::view() {
    if (!view_) buildView();
    return view_;
}

void WelcomeStepVC::buildView() {
    view_ = new AppearanceAwareView;
    AppearanceAwareView* root = view_;
    root->onAppearanceChange = [this] { applyColors(); };
    root->paintBackground = [this, root](QPainter& p) {
        layoutGlow();
        if (glowRect_.isEmpty()) return;
        const QColor accent = VLColor::accent().resolve(root);
        QColor clear = accent;
        clear.setAlphaF(0);
        QColor soft = accent;
        soft.setAlphaF(0.2);
        // A radial gradient stretched to the glow's frame, fading out at 70 % of its radius.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(glowRect_.center());
        p.scale(glowRect_.width() / 2, glowRect_.height() / 2);
        QRadialGradient gradient(QPointF(0, 0), 1);
        gradient.setColorAt(0, soft);
        gradient.setColorAt(0.7, clear);
        gradient.setColorAt(1, clear);
        p.fillRect(QRectF(-1, -1, 2, 2), gradient);
        p.restore();
    };

    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(46, 0, 46, 0);
    outer->setSpacing(0);
    outer->addStretch(1);
    outer->addWidget(makeHeroGroup());
    outer->addSpacing(38);
    outer->addWidget(makeValuesGroup());
    outer->addStretch(1);
    applyColors();
}

void WelcomeStepVC::layoutGlow() {
    if (!view_) return;
    // The window's top edge in the step's coordinates: the glow's centre sits on it, at 26 %
    // of the step's width.
    const QWidget* top = view_->window();
    const double topY = top && top != view_ ? -view_->mapTo(top, QPoint(0, 0)).y() : 0;
    glowRect_ = QRectF(0.26 * view_->width() - 520, topY - 240, 1040, 480);
}

void WelcomeStepVC::applyColors() {
    for (const auto& recolor : recoloring_) recolor();
    if (view_) view_->update();
}

QWidget* WelcomeStepVC::makeHeroGroup() {
    auto* group = new QWidget(view_);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(makeBrandRow(), 0, Qt::AlignLeft);
    headline_ = new HeadlineView(tr("onboarding.welcome.title.l1"), tr("onboarding.welcome.title.l2"),
                                 tr("onboarding.welcome.title.accent"), group);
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
    const QString cap = hotkeyCapName(defaults_ ? *defaults_ : platform::core::Defaults::standard());
    for (const auto& part : subtitleParts(tr("onboarding.welcome.subtitle"), cap)) {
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
    column->addWidget(makeValueRow(tr("onboarding.welcome.value1.title"), tr("onboarding.welcome.value1.body"), 0));
    column->addWidget(makeValueRow(tr("onboarding.welcome.value2.title"), tr("onboarding.welcome.value2.body"), 1));
    column->addWidget(makeValueRow(tr("onboarding.welcome.value3.title"), tr("onboarding.welcome.value3.body"), 2));
    return group;
}

QWidget* WelcomeStepVC::makeValueRow(const QString& title, const QString& body, int ruleIndex) {
    auto* row = new QWidget(view_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    auto* rule = new RuleView(row);
    layout->addWidget(rule);
    QPointer<TintedBox> weakRule(rule);
    QPointer<QWidget> root(view_.data());
    recoloring_.push_back([weakRule, root, ruleIndex] {
        if (!weakRule) return;
        const auto comet = VLGradient::cometColors(root ? Appearance::of(root) : Appearance::application());
        weakRule->setFill(fixedColor(comet[static_cast<std::size_t>(std::min(ruleIndex, 2))]));
    });

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleLabel = new KitLabel(title, row);
    QFont titleFont = VLFont::display(15, 700);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
    titleLabel->setFont(titleFont);
    titleLabel->setColor(VLColor::textPrimary());
    titleLabel->setElideMode(Qt::ElideRight);
    auto* bodyLabel = new KitLabel(body, row);
    bodyLabel->setFont(VLFont::system(12.5));
    bodyLabel->setColor(VLColor::textSecondary());
    bodyLabel->setWordWrap(true);
    bodyLabel->setLineHeight(18.75);
    text->addWidget(titleLabel);
    text->addWidget(bodyLabel);
    layout->addLayout(text, 1);
    return row;
}

}  // namespace zeduv
