/*
 * Hosts the onboarding steps one at a time and draws the chrome around them. configure stores the
 * steps and wires their callbacks; the first show calls showStep(0), and every later move goes
 * through showStep. showStep sets the back button or hint, rebuilds the footer, lights the dots
 * and sets the bar's target fraction, then cross-fades the step views by reparenting them into the
 * content area. The footer holds either the continue button, restyled by updateContinueButton from
 * the current step, or a stack of the step's own buttons. Two keyed animations, "fade" and "fill",
 * drive the cross-fade and the bar's growth.
 */
#include "Zeduv/Onboarding/OnboardingViewController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLGradient.h"
#include "Zeduv/Onboarding/OnboardingContinueButton.h"
#include "kit/OnboardingProgress.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zeduv {

namespace {
// Layout metrics in pixels. layoutViews places the bar, the dots and the footer from these,
// measuring from the host's edges.
constexpr double trackRadius = 2.5;
constexpr int trackTop = 26, progressTrackHeight = 5, trackLeading = 40;
constexpr int progressDotSize = 7, dotSpacing = 6, dotsTrailing = 40, dotsGap = 12;
constexpr int footerTrailing = 28, footerBottom = 24;

// The bar: the track colour with the comet fill over the drawn fraction of its width.
class ProgressTrack : public QWidget {
public:
    // The fraction is pulled through the callback on every paint, so the owner grows the bar just
    // by changing the value and calling update.
    ProgressTrack(std::function<double()> fraction, QWidget* parent)
        : QWidget(parent), fraction_(std::move(fraction)),
          comet_(VLGradient::cometColors()) {}  // taken once, as the design's gradient layer

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(VLColor::surface3().resolve(this));
        p.drawRoundedRect(QRectF(rect()), trackRadius, trackRadius);
        // The filled width is the clamped fraction of the whole track. For example, a 616-pixel
        // track at 0.25 fills 154 pixels; values outside 0…1 fill nothing or the full track.
        const double w = width() * std::clamp(fraction_(), 0.0, 1.0);
        // At zero only the track is drawn, and the fill's gradient is never built with zero width.
        if (w <= 0) return;
        // The gradient spans only the filled part, so all three comet colours stay visible however
        // short the fill is.
        QLinearGradient gradient(0, 0, w, 0);
        gradient.setColorAt(0, comet_[0]);
        gradient.setColorAt(0.5, comet_[1]);
        gradient.setColorAt(1, comet_[2]);
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(0, 0, w, height()), trackRadius, trackRadius);
    }

private:
    std::function<double()> fraction_;
    std::array<QColor, 3> comet_;
};

// A fixed-size round dot painted in a colour pair; setColor swaps the pair and repaints.
class ProgressDot : public QWidget {
public:
    ProgressDot(DynamicColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setFixedSize(progressDotSize, progressDotSize);
    }
    void setColor(const DynamicColor& color) {
        color_ = color;
        update();
    }
    const DynamicColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The pair is resolved against this widget on every paint, not once, so the colour follows
        // the widget's appearance.
        p.setBrush(color_.resolve(this));
        p.drawEllipse(QRectF(rect()));
    }

private:
    DynamicColor color_;
};

// A colour pair built from a dark hex string and a light hex string.
DynamicColor hexPair(const char* dark, const char* light) { return vlDynamic(hexColor(dark), hexColor(light)); }
}  // namespace

OnboardingViewController::OnboardingViewController(QWidget* parent)
    : QWidget(parent),
      dotTrack_(hexPair(kit::OnboardingProgress::trackHexDark, kit::OnboardingProgress::trackHexLight)) {
    // One lit colour per dot, indexed like the dots; updateDots gives dot i the colour
    // dotColors_[i] once the current index reaches i.
    for (int i = 0; i < kit::OnboardingProgress::stepCount; ++i)
        dotColors_.push_back(hexPair(kit::OnboardingProgress::dotHexDark[static_cast<std::size_t>(i)],
                                     kit::OnboardingProgress::dotHexLight[static_cast<std::size_t>(i)]));
    // Lower than its design height only where a small screen leaves the window less room.
    setMinimumSize(viewWidth, compactHeight);
    // The width is fixed at viewWidth, and the height may range from compactHeight to viewHeight.
    setMaximumSize(viewWidth, viewHeight);
    resize(viewWidth, viewHeight);
    // Onboarding is always drawn dark, whatever the desktop's appearance.
    Appearance::setChoice(this, Appearance::Choice::dark);
    // Every widget must exist before layoutViews runs, because it reads the size hints and
    // geometry of all of them.
    setupProgressBar();
    contentContainerView_ = new QWidget(this);
    setupNavigationButtons();
    layoutViews();
}

// Giving the step views back first keeps them from being destroyed as this widget's children.
OnboardingViewController::~OnboardingViewController() { releaseSteps(); }

void OnboardingViewController::releaseSteps() {
    // The animations stop first, so no fade or fill callback reaches a step or a view after this
    // point.
    animations_.removeAll();
    // The steps own their views: give them back rather than deleting them with the host.
    detachAllExcept(nullptr);
    // Clearing the callbacks leaves each step with no path back into this host once it has been
    // forgotten.
    for (auto* step : steps_) {
        step->onCanContinueChanged = nullptr;
        step->onFooterChanged = nullptr;
        step->onAdvanceRequested = nullptr;
    }
    steps_.clear();
}

void OnboardingViewController::setupProgressBar() {
    // The bar paints presentedFraction, not currentFraction, so an animation of presentedFraction_
    // is what makes the bar grow.
    progressBarContainer_ = new ProgressTrack([this] { return presentedFraction(); }, this);
    dotsStack_ = new QWidget(this);
    auto* row = new QHBoxLayout(dotsStack_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dotSpacing);
    for (int i = 0; i < kit::OnboardingProgress::stepCount; ++i) {
        // Every dot starts in the track colour; updateDots lights them.
        auto* dot = new ProgressDot(dotTrack_, dotsStack_);
        row->addWidget(dot);
        dotViews_.push_back(dot);
    }
}

void OnboardingViewController::setupNavigationButtons() {
    // The click handlers hold a guarded pointer, so a click that arrives after the host is gone
    // does nothing.
    QPointer<OnboardingViewController> self(this);
    backButton_ = new VLButton(Lq("onboarding.back"), VLButton::Style::link,
                               VLButton::Size::regular, this);
    backButton_->setArrow(VLButton::Arrow::leading);
    backButton_->setTitleColorOverride(VLColor::textSecondary());
    backButton_->onClick = [self] {
        // Back does nothing on the first step, and it always moves with the cross-fade.
        if (self && self->currentStepIndex_ > 0) self->showStep(self->currentStepIndex_ - 1, true);
    };

    footerHintLabel_ = new KitLabel({}, this);
    footerHintLabel_->setFont(VLFont::system(12, QFont::Medium));
    const auto& tertiary = VLColor::textTertiary();
    QColor hintDark = tertiary.dark(), hintLight = tertiary.light();
    // The hint uses the tertiary text colour at 70 % of its alpha, scaled on the dark side and the
    // light side alike.
    hintDark.setAlphaF(hintDark.alphaF() * 0.7);
    hintLight.setAlphaF(hintLight.alphaF() * 0.7);
    footerHintLabel_->setColor(vlDynamic(hintDark, hintLight));
    // The hint stays hidden until showStep gives a first or last step a non-empty hint.
    footerHintLabel_->hide();

    continueButton_ = new VLButton(Lq("onboarding.continue"), VLButton::Style::primary,
                                   VLButton::Size::hero, this);
    continueButton_->setArrow(VLButton::Arrow::trailing);
    continueButton_->onClick = [self] {
        if (self) self->continueClicked();
    };

    footerCaptionLabel_ = new KitLabel({}, this);
    footerCaptionLabel_->setFont(VLFont::system(12));
    footerCaptionLabel_->setColor(VLColor::textTertiary());
    footerCaptionLabel_->setWordWrap(true);
    // At most two lines, right-aligned so the caption sits against the buttons to its right.
    footerCaptionLabel_->setMaximumLines(2);
    footerCaptionLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footerCaptionLabel_->hide();

    // rebuildFooter fills this row with the step's own buttons, 14 pixels apart.
    footerCustomStack_ = new QWidget(this);
    auto* stack = new QHBoxLayout(footerCustomStack_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    footerCustomStack_->hide();
}

void OnboardingViewController::layoutViews() {
    // The dots' row width is the dots plus the gaps between them. For example, with six steps it
    // is 6·7 + 5·6 = 72; at width 780 the dots start at x = 668, and the track runs from 40 to
    // 656, 616 pixels wide.
    const int dotsWidth = kit::OnboardingProgress::stepCount * progressDotSize + (kit::OnboardingProgress::stepCount - 1) * dotSpacing;
    const int dotsX = width() - dotsTrailing - dotsWidth;
    progressBarContainer_->setGeometry(trackLeading, trackTop, dotsX - dotsGap - trackLeading, progressTrackHeight);
    const int trackCentre = trackTop + progressTrackHeight / 2;
    // The dots are centred on the track's middle: 26 + 5/2 = 28, so the 7-pixel row starts at y =
    // 25.
    dotsStack_->setGeometry(dotsX, trackCentre - progressDotSize / 2, dotsWidth, progressDotSize);

    const QSize continueSize = continueButton_->sizeHint();
    // The continue button is anchored 28 pixels from the right and 24 from the bottom at its size
    // hint. Its vertical centre is the line every footer item centres on, even while the button
    // itself is hidden.
    const QRect continueRect(width() - footerTrailing - continueSize.width(), height() - footerBottom - continueSize.height(),
                             continueSize.width(), continueSize.height());
    continueButton_->setGeometry(continueRect);
    const int footerCentre = continueRect.center().y();

    // The content area runs from 47 pixels (26 + 5 + 16) down to 14 pixels above the continue
    // button. This is the part that shrinks when the host drops toward compactHeight.
    contentContainerView_->setGeometry(0, trackTop + progressTrackHeight + 16, width(),
                                       continueRect.top() - 14 - (trackTop + progressTrackHeight + 16));
    // Every direct child fills the content area, including a view that an interrupted fade left
    // behind.
    for (auto* child : contentContainerView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(contentContainerView_->rect());

    const QSize backSize = backButton_->sizeHint();
    // The back button and the hint share the left slot; showStep shows at most one of them.
    backButton_->setGeometry(28, footerCentre - backSize.height() / 2, backSize.width(), backSize.height());
    const QSize hintSize = footerHintLabel_->sizeHint();
    footerHintLabel_->setGeometry(30, footerCentre - hintSize.height() / 2, hintSize.width(), hintSize.height());

    // adjustSize first, so the stack's size hint counts buttons that rebuildFooter has just added.
    footerCustomStack_->adjustSize();
    const QSize stackSize = footerCustomStack_->sizeHint();
    footerCustomStack_->setGeometry(width() - footerTrailing - stackSize.width(), footerCentre - stackSize.height() / 2,
                                    stackSize.width(), stackSize.height());

    // The caption runs from past the back button to beside the continue button or the
    // custom buttons, and wraps to two lines when it is long.
    const int captionLeft = backButton_->geometry().right() + 1 + 24;
    // With a custom footer the caption stops 14 pixels before the custom buttons; otherwise it
    // stops 14 pixels before the continue button.
    const int captionRight = (captionBesideCustomStack_ ? footerCustomStack_->geometry().left() : continueRect.left()) - 14;
    // When the space runs out, the caption gets zero width rather than a negative one.
    const int captionWidth = std::max(0, captionRight - captionLeft);
    // The height comes from wrapping at that width, so a caption of one or two lines stays centred
    // on the footer line.
    const int captionHeight = footerCaptionLabel_->heightForWidth(captionWidth);
    footerCaptionLabel_->setGeometry(captionLeft, footerCentre - captionHeight / 2, captionWidth, captionHeight);
}

void OnboardingViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every position depends on the host's width and height, so any resize lays everything out
    // again.
    layoutViews();
}

void OnboardingViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VLColor::surface1().resolve(this));
}

void OnboardingViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show with steps starts the flow. A show before configure changes nothing, so
    // a later show still starts at step 0.
    if (shownOnce_ || steps_.empty()) return;
    shownOnce_ = true;
    // Laying out first gives step 0 the content area's real size before its view is placed.
    layoutViews();
    showStep(0, false);
}

void OnboardingViewController::configure(std::vector<OnboardingStepViewController*> steps) {
    // The host borrows these pointers; each step must stay alive until releaseSteps or
    // destruction.
    steps_ = std::move(steps);
    QPointer<OnboardingViewController> self(this);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        auto* step = steps_[i];
        const int index = static_cast<int>(i);
        // The continue button always reads the current step, so a change from any step is
        // harmless.
        step->onCanContinueChanged = [self] {
            if (self) self->updateContinueButton();
        };
        // Each callback captures its step's index, so a step that is not current can neither
        // rebuild the footer nor advance.
        step->onFooterChanged = [self, index] {
            if (self && index == self->currentStepIndex_) self->rebuildFooter();
        };
        step->onAdvanceRequested = [self, index] {
            if (self && index == self->currentStepIndex_) self->continueClicked();
        };
    }
}

OnboardingStepViewController* OnboardingViewController::currentStep() const {
    // Null while there are no steps, because the index defaults to 0 even before configure.
    if (currentStepIndex_ < 0 || currentStepIndex_ >= static_cast<int>(steps_.size())) return nullptr;
    return steps_[static_cast<std::size_t>(currentStepIndex_)];
}

void OnboardingViewController::showStep(int index, bool animated) {
    const int count = static_cast<int>(steps_.size());
    // Out-of-range indexes change nothing at all, not even the current index.
    if (index < 0 || index >= count) return;
    // The outgoing step is read before the index changes; on the very first show it is step 0
    // itself.
    OnboardingStepViewController* outgoing = currentStep();
    OnboardingStepViewController* incoming = steps_[static_cast<std::size_t>(index)];
    currentStepIndex_ = index;

    // Back is hidden on the first and last steps, and only there can the incoming step show a hint
    // in its place.
    const bool backHidden = index == 0 || index == count - 1;
    backButton_->setVisible(!backHidden);
    const std::optional<QString> hint = backHidden ? incoming->footerHint() : std::nullopt;
    footerHintLabel_->setText(hint.value_or(QString()));
    footerHintLabel_->setVisible(hint.has_value() && !hint->isEmpty());

    // The footer follows the new current step at once, before any fade, so a click reaches the new
    // step.
    rebuildFooter();
    updateDots(index);
    // currentFraction_ is the target; presentedFraction_ is what the bar draws.
    const double fraction = kit::OnboardingProgress::fraction(index, count);

    if (!animated) {
        // The unanimated path drops any keyed fade, swaps the views at once and jumps the bar.
        animations_.remove("fade");
        if (outgoing) {
            outgoing->stepWillDisappear();
            detachStepView(outgoing);
        }
        installStepView(incoming);
        // Setting full opacity removes any opacity effect left on the incoming view by an earlier
        // fade.
        setStepOpacity(incoming, 1);
        currentFraction_ = fraction;
        layoutFillLayer(false);
        incoming->stepDidAppear();
        return;
    }

    // The outgoing step hears of its exit before its view starts fading.
    if (outgoing) outgoing->stepWillDisappear();
    QPointer<OnboardingViewController> self(this);
    // Fading out happens only when a different step's view is still in the content area. Otherwise
    // the incoming step fades in straight away, even when it is the same step.
    if (outgoing && outgoing != incoming && outgoing->view()->parentWidget() == contentContainerView_) {
        // The fade starts from the view's present opacity, so a view caught mid-fade continues
        // from where it is instead of jumping.
        auto* fade = animations_.animate("fade", stepOpacity(outgoing), 0.0, fadeMs, TimingCurve::easeInEaseOut(),
                                         [self, outgoing](const QVariant& v) {
                                             if (self) self->setStepOpacity(outgoing, v.toDouble());
                                         });
        QObject::connect(fade, &QVariantAnimation::finished, this, [self, outgoing, incoming] {
            if (self) self->finishFadeOut(outgoing, incoming);
        });
    } else {
        finishFadeOut(outgoing, incoming);
    }
    // The bar grows while the steps cross-fade.
    currentFraction_ = fraction;
    layoutFillLayer(true);
}

void OnboardingViewController::finishFadeOut(OnboardingStepViewController* outgoing, OnboardingStepViewController* incoming) {
    // The outgoing view leaves only once its fade has ended, and never when it is also the
    // incoming one.
    if (outgoing && outgoing != incoming) detachStepView(outgoing);
    installStepView(incoming);
    // The incoming view starts fully transparent and fades in under the same "fade" key.
    setStepOpacity(incoming, 0);
    QPointer<OnboardingViewController> self(this);
    auto* fade = animations_.animate("fade", 0.0, 1.0, fadeMs, TimingCurve::easeInEaseOut(),
                                     [self, incoming](const QVariant& v) {
                                         if (self) self->setStepOpacity(incoming, v.toDouble());
                                     });
    QObject::connect(fade, &QVariantAnimation::finished, this, [self, incoming] {
        if (!self) return;
        self->setStepOpacity(incoming, 1);
        // The step is told it appeared only when the fade-in ends. The guard keeps a destroyed
        // host from touching it.
        incoming->stepDidAppear();
    });
}

void OnboardingViewController::installStepView(OnboardingStepViewController* step) {
    // Leftovers go first, so the content area never holds two step views.
    QWidget* view = step->view();
    // One step view in the content area: whatever an interrupted fade left there goes.
    detachAllExcept(view);
    if (view->parentWidget() != contentContainerView_) view->setParent(contentContainerView_);
    // The view takes the content area's current size; layoutViews keeps it there on later resizes.
    view->setGeometry(contentContainerView_->rect());
    view->show();
}

void OnboardingViewController::detachStepView(OnboardingStepViewController* step) {
    QWidget* view = step->view();
    // A view already moved out of the content area is left alone.
    if (view->parentWidget() != contentContainerView_) return;
    view->hide();
    // Unparenting hands the view back to its step rather than destroying it.
    view->setParent(nullptr);
}

// With keep null, every step view leaves the content area; releaseSteps relies on this.
void OnboardingViewController::detachAllExcept(QWidget* keep) {
    for (auto* child : contentContainerView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == keep) continue;
        // Removing the effect keeps a detached view from staying half transparent when it is
        // installed again.
        if (child->graphicsEffect()) child->setGraphicsEffect(nullptr);
        child->hide();
        child->setParent(nullptr);
    }
}

void OnboardingViewController::setStepOpacity(OnboardingStepViewController* step, double opacity) {
    QWidget* view = step->view();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    // At full opacity the effect is removed rather than set to 1, so a resting view draws without
    // it.
    if (opacity >= 1) {
        if (effect) view->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        // The effect is created only when a view is actually faded.
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double OnboardingViewController::stepOpacity(OnboardingStepViewController* step) const {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(step->view()->graphicsEffect());
    // A view with no opacity effect counts as fully opaque.
    return effect ? effect->opacity() : 1.0;
}

void OnboardingViewController::updateDots(int index) {
    // For example, index 2 lights dots 0 to 2, sets litDots_ to 3, and isDotLit(3) is then false.
    litDots_ = index + 1;
    for (std::size_t i = 0; i < dotViews_.size(); ++i)
        static_cast<ProgressDot*>(dotViews_[i])->setColor(static_cast<int>(i) <= index ? dotColors_[i] : dotTrack_);
}

bool OnboardingViewController::isDotLit(int index) const { return index >= 0 && index < litDots_; }

QColor OnboardingViewController::dotColor(int index) const {
    // An invalid QColor is returned for an index outside the dots.
    if (index < 0 || index >= static_cast<int>(dotViews_.size())) return {};
    auto* dot = static_cast<ProgressDot*>(dotViews_[static_cast<std::size_t>(index)]);
    return dot->color().resolve(dot);
}

double OnboardingViewController::presentedFraction() const { return presentedFraction_; }

void OnboardingViewController::layoutFillLayer(bool animated) {
    QPointer<OnboardingViewController> self(this);
    // Growth is animated unless the user asks for reduced motion. It starts from the drawn
    // fraction, so a move made mid-flight continues from where the bar is.
    if (animated && !MotionPreference::reduceMotion()) {
        animations_.animate("fill", presentedFraction_, currentFraction_, barMs, TimingCurve::easeInEaseOut(),
                            [self](const QVariant& v) {
                                if (!self) return;
                                self->presentedFraction_ = v.toDouble();
                                self->progressBarContainer_->update();
                            });
        return;
    }
    // Without animation the running fill is dropped and the bar jumps to the target.
    animations_.remove("fill");
    presentedFraction_ = currentFraction_;
    progressBarContainer_->update();
}

// Read in layout order, which is left to right; rebuildFooter adds the step's buttons in reverse,
// so this list is the step's list reversed.
std::vector<VLButton*> OnboardingViewController::footerCustomButtons() const {
    std::vector<VLButton*> buttons;
    auto* layout = footerCustomStack_->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = qobject_cast<VLButton*>(layout->itemAt(i)->widget())) buttons.push_back(b);
    return buttons;
}

void OnboardingViewController::rebuildFooter() {
    const auto* step = currentStep();
    // Without a current step, the standard footer with its continue button is shown.
    const OnboardingFooter footer = step ? step->footer() : OnboardingFooter::standard();
    auto* layout = footerCustomStack_->layout();
    // The old custom buttons are cleared out on every rebuild, including standard footers.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            // Deleted later, not now, because the clicked button's own handler may still be
            // running.
            w->deleteLater();  // a button may be rebuilding the footer from its own click
        }
        delete item;
    }
    if (footer.kind == OnboardingFooter::Kind::custom) {
        // This flag tells layoutViews to stop the caption before the custom stack instead of the
        // continue button.
        captionBesideCustomStack_ = true;
        continueButton_->hide();
        footerCustomStack_->show();
        const QString caption = footer.caption.value_or(QString());
        footerCaptionLabel_->setText(caption);
        footerCaptionLabel_->setVisible(!caption.isEmpty());
        // Last to first, so that the first button ends up rightmost, next to the edge.
        for (auto it = footer.buttons.rbegin(); it != footer.buttons.rend(); ++it) {
            auto* button = new VLButton(it->title, it->style, VLButton::Size::hero, footerCustomStack_);
            // Each button runs the step's action directly; the host does not advance on it.
            button->onClick = it->action;
            layout->addWidget(button);
            button->setGlowHost(this);  // the stack ends at the buttons' edges
            button->show();  // now, so the stack's size counts it
        }
    } else {
        captionBesideCustomStack_ = false;
        footerCustomStack_->hide();
        // With a standard footer the caption comes from footerCaption, not from the footer's
        // caption field.
        const QString caption = step ? step->footerCaption().value_or(QString()) : QString();
        footerCaptionLabel_->setText(caption);
        footerCaptionLabel_->setVisible(!caption.isEmpty());
        continueButton_->show();
        // The continue button must be shown before this call, because updateContinueButton returns
        // early while it is hidden.
        updateContinueButton();
    }
    // Visibility and sizes have changed, so the footer is placed again.
    layoutViews();
}

void OnboardingViewController::updateContinueButton() {
    // A custom footer hides the button, so updates for it are skipped until a standard footer
    // returns.
    if (continueButton_->isHidden()) return;
    const auto* step = currentStep();
    const bool allowed = step ? step->canContinue() : true;
    // For example, with six steps, index 5 is the last one and gets the comet style and the start
    // title.
    const bool last = currentStepIndex_ == static_cast<int>(steps_.size()) - 1;
    const auto look = onboardingContinueLook(allowed, last, step ? step->waitingTitle() : std::nullopt);
    continueButton_->setEnabled(look.enabled);
    continueButton_->setStyle(look.comet ? VLButton::Style::comet : VLButton::Style::primary);
    continueButton_->setTitle(look.title);
    continueButton_->setArrow(look.trailingArrow ? VLButton::Arrow::trailing : VLButton::Arrow::none);
    continueButton_->updateLabelColor();
    // The title and arrow change the button's size hint, so the footer is laid out again.
    layoutViews();
}

void OnboardingViewController::continueClicked() {
    // Every step but the last one advances with the cross-fade.
    if (currentStepIndex_ < static_cast<int>(steps_.size()) - 1) {
        showStep(currentStepIndex_ + 1, true);
        return;
    }
    if (onComplete) {
        auto complete = onComplete;  // the owner may drop the host from inside
        complete();
    }
}

}  // namespace zeduv
