/*
 * Draws one model card from a fixed ModelCardState, with the ModelCards functions choosing its
 * badge, control, meta text and colour. build creates the child widgets once. layoutContents
 * places them by hand on each resize, and heightForWidth gives the fixed height the layout asks
 * for. paintEvent fills the rounded card with a tier- and hover-dependent colour. A click on the
 * card calls onSelect when the card reacts to the pointer, and a click on its button calls
 * onAction.
 */
#include "Zeduv/Models/ModelCardView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Models/FallbackAccentBar.h"
#include "Zeduv/Models/ModelRadioDot.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace zeduv {

namespace {

constexpr int cardEdge = 15;  // radio dot and control from the card's sides
constexpr int titleTop = 11;
constexpr int radioSize = 16;
constexpr int cardGap = 12;  // radio → title, meta → control
constexpr int minControlWidth = 96;
constexpr int barHeight = 6;

// Applies the same alpha to the dark and light variants, so the faded colour follows the
// appearance.
DynamicColor fadedColor(const DynamicColor& color, double a) {
    return DynamicColor(ControlPaint::withAlpha(color.dark(), a), ControlPaint::withAlpha(color.light(), a));
}

}  // namespace

// A fallback card rests on info blue at 8% alpha; every other card uses surface3. The radio dot
// and meta label exist before build, which configures them.
ModelCardView::ModelCardView(State state, QWidget* parent)
    : ChromaFillView(parent),
      state_(std::move(state)),
      fill_(state_.tier == ModelRowTier::fallback ? fadedColor(VLColor::info(), 0.08) : VLColor::surface3()) {
    radio_ = new ModelRadioDot(this);
    metaLabel_ = new KitLabel(QString(), this);
    build();
}

// Null when the control is a badge or a size label.
VLButton* ModelCardView::button() const { return dynamic_cast<VLButton*>(control_); }

void ModelCardView::build() {
    if (state_.tier == ModelRowTier::fallback) {
        accentBar_ = new FallbackAccentBar(this);
        // Given the card's corner radius, so the strip is clipped to the card's rounded shape.
        accentBar_->clipRadius = corner();
    }
    radio_->tier = state_.tier;
    radio_->update();

    titleLabel_ = new KitLabel(qs(state_.title), this);
    titleLabel_->setFont(VLFont::display(13, 700));
    titleLabel_->setColor(state_.isDisabled ? VLColor::textTertiary() : VLColor::textPrimary());

    QFont metaFont = VLFont::system(10.5);
    // Tabular digits keep the changing percent at a steady width while a download runs.
    if (state_.phase.kind() == Phase::Kind::downloading) metaFont = VLFont::tabular(metaFont);
    metaLabel_->setFont(metaFont);
    metaLabel_->setText(qs(metaText(state_.phase)));
    metaLabel_->setElideMode(Qt::ElideRight);
    switch (ModelCards::metaColor(state_)) {
        case ModelCards::MetaColor::fallback:
            metaLabel_->setColor(vlDynamic(hexColor("#9fb6d8"), hexColor("#5f6f8f")));
            break;
        // Small text on the card: the secondary text colour reads there in both appearances.
        case ModelCards::MetaColor::tertiary: metaLabel_->setColor(VLColor::textSecondary()); break;
        case ModelCards::MetaColor::accentSoft: metaLabel_->setColor(VLColor::accentSoft()); break;
    }

    const auto kind = ModelCards::control(state_);
    const QString controlTitle = qs(ModelCards::controlTitle(state_));
    switch (kind) {
        case ModelCards::Control::activeBadge:
            control_ = new VLBadge(controlTitle, VLBadge::Style::active(), VLBadge::Size::control, this);
            break;
        case ModelCards::Control::sizeLabel: {
            auto* label = new KitLabel(controlTitle, this);
            label->setFont(VLFont::system(10.5));
            label->setColor(VLColor::textSecondary());
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            control_ = label;
            break;
        }
        default: {
            VLButton::Style style = VLButton::Style::secondary;
            if (kind == ModelCards::Control::deleteButton) style = VLButton::Style::destructive;
            if (kind == ModelCards::Control::cometDownload) style = VLButton::Style::comet;
            auto* button = new VLButton(controlTitle, style, VLButton::Size::regular, this);
            button->setEnabled(ModelCards::controlEnabled(state_));
            // The loading button gets no click handler; the QPointer guard turns a click after the
            // card is destroyed into nothing.
            if (kind != ModelCards::Control::loadingButton) {
                QPointer<ModelCardView> self(this);
                button->onClick = [self] {
                    if (self && self->onAction) self->onAction();
                };
            }
            control_ = button;
            break;
        }
    }

    if (const auto which = ModelCards::badge(state_); which != ModelCards::Badge::none) {
        const QString text = qs(ModelCards::badgeText(which));
        badge_ = which == ModelCards::Badge::fallback
                     ? new VLBadge(text,
                                   VLBadge::Style::custom(fadedColor(VLColor::info(), 0.22),
                                                          vlDynamic(hexColor("#cfe4ff"), hexColor("#1a4489"))),
                                   VLBadge::Size::tag, this)
                     : new VLBadge(text, VLBadge::Style::recommended(), VLBadge::Size::tag, this);
    }

    // A download shows its fraction; preparing, whose size is unknown, shows an indeterminate bar.
    if (state_.phase.isLoading()) {
        progressBar_ = new VLProgressBar(this);
        if (state_.phase.kind() == Phase::Kind::downloading) progressBar_->setProgress(state_.phase.progress(), false);
        else progressBar_->setIndeterminate(true);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ModelCardView::titleHeight() const { return QFontMetrics(titleLabel_->font()).height(); }
int ModelCardView::metaHeight() const { return QFontMetrics(metaLabel_->font()).height(); }

// Buttons and badges are widened to at least 96 so that controls line up across cards; a fallback
// card's size label keeps its natural width.
QSize ModelCardView::controlSize() const {
    QSize s = control_->sizeHint();
    if (state_.tier != ModelRowTier::fallback) s.setWidth(std::max(s.width(), minControlWidth));
    return s;
}

// The width is ignored. With font heights of, say, 17 for the title and 13 for the meta line, a
// loading card gets 11+17+4+13+7+6+13 = 71. Otherwise it gets 11+17+1+13+11 = 53, or the control
// height plus 20 when that is taller.
int ModelCardView::heightForWidth(int) const {
    const bool loading = state_.phase.isLoading();
    const int metaTop = titleTop + titleHeight() + (loading ? 4 : 1);
    if (loading) return metaTop + metaHeight() + 7 + barHeight + 13;
    const int content = metaTop + metaHeight() + 11;
    return std::max(content, controlSize().height() + 2 * 10);
}

QSize ModelCardView::sizeHint() const { return {440, heightForWidth(440)}; }

void ModelCardView::resizeEvent(QResizeEvent*) { layoutContents(); }

// While loading, the control and the radio dot are pinned near the top, leaving room for the bar
// below; otherwise both are centred vertically. The accent bar, when present, is a 3-pixel strip
// on the leading edge.
void ModelCardView::layoutContents() {
    const int w = width();
    const int h = height();
    const bool loading = state_.phase.isLoading();
    if (accentBar_) accentBar_->setGeometry(0, 0, 3, h);

    const QSize cs = controlSize();
    const int controlX = w - cardEdge - cs.width();
    const int controlY = loading ? 12 : (h - cs.height()) / 2;
    control_->setGeometry(controlX, controlY, cs.width(), cs.height());

    radio_->move(cardEdge, loading ? 13 : (h - radioSize) / 2);

    const int titleX = cardEdge + radioSize + cardGap;
    const int th = titleHeight();
    const int titleRoom = std::max(0, controlX - cardGap - titleX);
    int titleW = std::min(titleLabel_->sizeHint().width(), titleRoom);
    if (badge_) {
        const QSize bs = badge_->sizeHint();
        // The badge takes its width plus an 8-pixel gap from the title's room: with 200 of room
        // and a 60-wide badge, the title gets at most 132, and the badge follows 8 pixels after
        // it.
        titleW = std::min(titleW, std::max(0, titleRoom - 8 - bs.width()));
        badge_->setGeometry(titleX + titleW + 8, titleTop + (th - bs.height()) / 2, bs.width(), bs.height());
    }
    titleLabel_->setGeometry(titleX, titleTop, titleW, th);

    const int metaTop = titleTop + th + (loading ? 4 : 1);
    metaLabel_->setGeometry(titleX, metaTop, std::max(0, controlX - cardGap - titleX), metaHeight());

    if (progressBar_) {
        const int barTop = metaTop + metaHeight() + 7;
        // The bar runs under the control column to the card's right margin, wider than the meta
        // line.
        progressBar_->setGeometry(titleX, barTop, std::max(0, w - cardEdge - titleX), barHeight);
    }
}

// The active card has no hover colour. A fallback card hovers like any other row, but at rest it
// shows its faded fill.
DynamicColor ModelCardView::background() const {
    switch (state_.tier) {
        case ModelRowTier::active: return VLColor::surfaceRaised();
        case ModelRowTier::fallback: return hovering_ ? VLColor::listRowHover() : fill_;
        case ModelRowTier::idle: break;
    }
    return hovering_ ? VLColor::listRowHover() : VLColor::surface3();
}

void ModelCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), corner(), corner());
    p.fillPath(shape, background().resolve(this));
}

// Hover is only turned on for cards that react to the pointer; leaveEvent clears it in every case.
void ModelCardView::enterEvent(QEnterEvent*) {
    if (!ModelCards::reactsToPointer(state_)) return;
    hovering_ = true;
    update();
}

void ModelCardView::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// A press is accepted in every case, so it never reaches the parent. Only a left-button press on a
// card that reacts to the pointer selects it.
void ModelCardView::mousePressEvent(QMouseEvent* event) {
    event->accept();  // never passed on
    if (event->button() != Qt::LeftButton || !ModelCards::reactsToPointer(state_)) return;
    if (onSelect) onSelect();
}

}  // namespace zeduv
