/*
 * Builds a labelled step slider from a VLSlider, an optional title, a value badge and one small
 * label per step, and positions them itself on each resize. The slider's change callback goes
 * through reported, which rounds to a step, updates the badge, marks the gesture as moved and
 * forwards to onChange. An event filter on the slider watches for the release that ends a gesture.
 * If the slider moved since the last settle, it queues onSettle with the step it rests on.
 */
#include "Zeduv/History/ChromaDiscreteSlider.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLSlider.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace zeduv {

namespace {

constexpr int sliderSideInset = 14;
constexpr int top = 10;
constexpr int sliderTitleGap = 8;
constexpr int sliderHeight = 18;
constexpr int stepRowGap = 3;
constexpr int stepRowHeight = 14;
constexpr int bottom = 8;
constexpr int trackEndInset = 9;

int lineHeight(const QFont& font) { return static_cast<int>(std::ceil(QFontMetricsF(font).height())); }

}  // namespace

ChromaDiscreteSlider::ChromaDiscreteSlider(QStringList labels, int selectedIndex, std::optional<QString> title, QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)) {
    const int n = static_cast<int>(labels_.size());
    // The top of the range is at least 1, so zero or one label still gives the range 0 to 1.
    slider_ = new VLSlider(selectedIndex, 0, std::max(n, 2) - 1, n, this);
    slider_->onChange = [this](double v) { reported(v); };
    slider_->installEventFilter(this);

    if (title) {
        titleLabel_ = new KitLabel(*title, this);
        titleLabel_->setFont(VLFont::system(13, QFont::DemiBold));
        titleLabel_->setColor(VLColor::textPrimary());
    }
    valueBadge_ = new KitLabel(labelAt(selectedIndex), this);
    valueBadge_->setFont(VLFont::tabular(VLFont::system(12.5, QFont::DemiBold)));
    valueBadge_->setColor(VLColor::accentSoft());
    valueBadge_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    for (const QString& text : labels_) {
        auto* label = new KitLabel(text, this);
        label->setFont(VLFont::system(9.5));
        label->setColor(VLColor::textTertiary());
        label->setAlignment(Qt::AlignCenter);
        stepLabels_.push_back(label);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title must already exist here, since the fixed height depends on it.
    setFixedHeight(sizeHint().height());
}

// Never below 1, so the step-label layout never divides by zero.
int ChromaDiscreteSlider::lastStep() const { return std::max(static_cast<int>(labels_.size()), 2) - 1; }

QString ChromaDiscreteSlider::labelAt(int index) const {
    return index >= 0 && index < labels_.size() ? labels_[index] : QString();
}

int ChromaDiscreteSlider::selectedIndex() const { return static_cast<int>(std::lround(slider_->value())); }

void ChromaDiscreteSlider::setSelectedIndex(int index) {
    slider_->setValue(index);
    valueBadge_->setText(labelAt(selectedIndex()));
    // A move from code does not start a gesture, so no settle follows it.
    movedSinceSettle_ = false;
}

void ChromaDiscreteSlider::setBadgeText(const QString& text) { valueBadge_->setText(text); }

void ChromaDiscreteSlider::reported(double value) {
    const int i = static_cast<int>(std::lround(value));
    valueBadge_->setText(labelAt(i));
    movedSinceSettle_ = true;
    // Called through a copy, so the handler may replace onChange while it runs.
    if (auto changed = onChange) changed(i);
}

// The gesture ends when the button or the key is let go (a held key's repeats do not count).
bool ChromaDiscreteSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider_) {
        bool ended = event->type() == QEvent::MouseButtonRelease;
        // An auto-repeated key release does not end the gesture.
        if (event->type() == QEvent::KeyRelease) ended = !static_cast<QKeyEvent*>(event)->isAutoRepeat();
        if (ended && movedSinceSettle_) {
            movedSinceSettle_ = false;
            // After the slider has handled the release itself.
            QPointer<ChromaDiscreteSlider> self(this);
            const int index = selectedIndex();
            // The QPointer skips the call if this widget is deleted before the queued call runs.
            // The index is the one at release time.
            QMetaObject::invokeMethod(
                this,
                [self, index] {
                    if (self)
                        if (auto settle = self->onSettle) settle(index);
                },
                Qt::QueuedConnection);
        }
    }
    // The event is never consumed, so the slider still receives it.
    return QWidget::eventFilter(watched, event);
}

QSize ChromaDiscreteSlider::sizeHint() const {
    const int titleBlock = titleLabel_ ? lineHeight(titleLabel_->font()) + sliderTitleGap : 0;
    // Without a title the height is 10 + 18 + 3 + 14 + 8 = 53; a title whose line is 17 high adds
    // 25, giving 78.
    return {320, top + titleBlock + sliderHeight + stepRowGap + stepRowHeight + bottom};
}

QSize ChromaDiscreteSlider::minimumSizeHint() const { return {160, sizeHint().height()}; }

void ChromaDiscreteSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void ChromaDiscreteSlider::layoutContents() {
    const int w = width();
    int sliderTop = top;
    const int badgeHeight = lineHeight(valueBadge_->font());
    // The badge is its text width plus 40, at most half the widget, and sits against the right
    // inset.
    const int badgeWidth = std::min(w / 2, valueBadge_->sizeHint().width() + 40);
    valueBadge_->setGeometry(w - sliderSideInset - badgeWidth, top, badgeWidth, badgeHeight);
    if (titleLabel_) {
        const int h = lineHeight(titleLabel_->font());
        titleLabel_->setGeometry(sliderSideInset, top, std::max(0, w - 2 * sliderSideInset - badgeWidth - 8), h);
        sliderTop = top + h + sliderTitleGap;
    }
    slider_->setGeometry(sliderSideInset, sliderTop, std::max(0, w - 2 * sliderSideInset), sliderHeight);
    const int rowTop = sliderTop + sliderHeight + stepRowGap;
    const double rowLeft = sliderSideInset + trackEndInset;
    const double rowWidth = std::max(0, w - 2 * sliderSideInset - 2 * trackEndInset);
    const int labelWidth = 80;
    const int n = static_cast<int>(stepLabels_.size());
    for (int i = 0; i < n; ++i) {
        // Labels are centred on evenly spaced track positions. At width 320 the row starts at 23
        // and is 274 wide, so three labels centre at 23, 160 and 297, and the first 80-wide label
        // starts at -17.
        const double centre = rowLeft + rowWidth * i / lastStep();
        stepLabels_[static_cast<std::size_t>(i)]->setGeometry(static_cast<int>(std::lround(centre - labelWidth / 2.0)), rowTop,
                                                              labelWidth, stepRowHeight);
    }
}

}  // namespace zeduv
