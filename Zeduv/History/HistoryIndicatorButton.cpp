/*
 * Draws and drives one meta-row chip of a history card. configure maps an indicator kind to a
 * symbol, a tint, a warning flag, tooltip texts and a spoken label, then loads the glyph and
 * repaints. paintEvent draws a rounded plate with either the glyph or, for a collapsed folder, a
 * dot. Hovering schedules the shared tooltip; leaving, pressing, hiding and reparenting dismiss
 * it. Clicks run onClick only when it is set; otherwise mouse events are ignored so the card
 * beneath handles them.
 */
#include "Zeduv/History/HistoryIndicatorButton.h"
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/FolderChipPalette.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLTooltipController.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {


HistoryIndicatorButton::HistoryIndicatorButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void HistoryIndicatorButton::configure(const kit::HistoryCardIndicator& indicator, bool collapsed) {
    using Kind = kit::HistoryCardIndicator::Kind;
    // Only some kinds set a detail or the warning flag, so both are cleared first. Without this, a
    // chip reconfigured to an AI style with no name would keep the previous kind's detail text.
    tooltipDetail_.reset();
    warning_ = false;
    QString a11y;
    // A warning chip whose texts are the keys "history.ind.<name>.tip.title", ".tip.detail"
    // and ".a11y".
    auto warningChip = [&](const char* symbol, const std::string& name) {
        symbol_ = symbol;
        tint_ = VLColor::warning();
        warning_ = true;
        tooltipTitle_ = Lq("history.ind." + name + ".tip.title");
        tooltipDetail_ = Lq("history.ind." + name + ".tip.detail");
        a11y = Lq("history.ind." + name + ".a11y");
    };
    switch (indicator.kind) {
        case Kind::engineOnDevice:
            symbol_ = "laptopcomputer";
            tint_ = VLColor::textSecondary();
            tooltipTitle_ = QString::fromStdString(indicator.model);
            tooltipDetail_ = Lq("history.ind.local.tip.detail");
            a11y = Lq("history.ind.local.a11y", {indicator.model});
            break;
        case Kind::engineFallback:
            symbol_ = "icloud.slash";
            tint_ = VLColor::warning();
            warning_ = true;
            tooltipTitle_ = Lq("history.ind.fallback.tip.title");
            tooltipDetail_ = Lq("history.ind.fallback.tip.detail", {indicator.model});
            a11y = Lq("history.ind.fallback.a11y", {indicator.model});
            break;
        case Kind::aiStyle:
            symbol_ = "wand.and.stars";
            tint_ = VLColor::accentSoft();
            if (indicator.style) {
                tooltipTitle_ = Lq("history.ind.aiStyle.tip.title", {*indicator.style});
                tooltipDetail_ = Lq("history.ind.aiStyle.tip.detail", {indicator.model});
                a11y = Lq("history.ind.aiStyle.a11y", {*indicator.style, indicator.model});
            } else {
                // Without a style name, the title carries the model and the detail stays unset.
                tooltipTitle_ = Lq("history.ind.aiStyleNoName.tip", {indicator.model});
                a11y = Lq("history.ind.aiStyleNoName.a11y", {indicator.model});
            }
            break;
        case Kind::folder:
            symbol_ = "folder.fill";
            // A neutral or rainbow folder has no hue of its own: its lavender fill would vanish
            // on the light card, so its glyph takes the kit's secondary text colour.
            if (indicator.hue < 0)
                tint_ = VLColor::textSecondary();
            else
                tint_.reset();
            tooltipTitle_ = Lq("history.ind.folder.tip.title", {indicator.name});
            tooltipDetail_ = Lq("history.ind.folder.tip.detail");
            a11y = Lq("history.ind.folder.a11y", {indicator.name});
            break;
        case Kind::engineCloud:
            symbol_ = "icloud";
            tint_ = VLColor::textSecondary();
            tooltipTitle_ = Lq("history.ind.cloud.tip.title");
            tooltipDetail_ = Lq("history.ind.cloud.tip.detail");
            a11y = Lq("history.ind.cloud.a11y");
            break;
        case Kind::aiFailed: warningChip("exclamationmark.triangle.fill", "aiFailed"); break;
        case Kind::incomplete: warningChip("exclamationmark.circle", "incomplete"); break;
        case Kind::notTranscribed: warningChip("exclamationmark.circle", "notTranscribed"); break;
    }
    // Collapsing affects only folder chips; every other kind keeps its glyph even when collapsed
    // is true.
    collapsedFolder_ = indicator.kind == Kind::folder && collapsed;
    // folderColor_ is refreshed only for folders, the only kind that can leave tint_ empty, so a
    // value left from an earlier kind is never painted.
    if (indicator.kind == Kind::folder) folderColor_ = FolderChipPalette(indicator.hue).hueColor;
    // A 15-point glyph, drawn later at (2, 2) in the 19 px chip, which centres it: (19 - 15) / 2 =
    // 2.
    glyph_ = SymbolImage::image(symbol_, 15, SymbolImage::Weight::regular);
    setAccessibleName(a11y);
    updateBackground();
}

QColor HistoryIndicatorButton::tintColor() const { return tint_ ? tint_->resolve(this) : folderColor_; }

QColor HistoryIndicatorButton::plateFill() const {
    // A warning plate is always tinted (warning colour at 14 % alpha) and ignores hover; other
    // plates show the hover fill only while hovered.
    if (warning_) return ControlPaint::withAlpha(VLColor::warning().resolve(this), 0.14);
    return hovered_ ? VLColor::cardIconHover().resolve(this) : QColor(Qt::transparent);
}

QColor HistoryIndicatorButton::plateBorder() const {
    return warning_ ? ControlPaint::withAlpha(VLColor::warning().resolve(this), 0.42) : QColor(Qt::transparent);
}

void HistoryIndicatorButton::updateBackground() { update(); }

// The action is copied before it runs, so it stays alive even if the callback reassigns or clears
// onClick.
bool HistoryIndicatorButton::accessibilityPerformPress() {
    if (!onClick) return false;
    auto run = onClick;
    run();
    return true;
}

void HistoryIndicatorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate(0, 0, size, size);
    QPainterPath path;
    // The path is inset by half the stroke width so a warning's 1 px border lies wholly inside the
    // plate; with no border the inset is 0.
    const double inset = plateBorderWidth() / 2;
    path.addRoundedRect(plate.adjusted(inset, inset, -inset, -inset), 6, 6);
    p.fillPath(path, plateFill());
    if (plateBorderWidth() > 0) p.strokePath(path, QPen(plateBorder(), plateBorderWidth()));
    const QColor tint = tintColor();
    if (collapsedFolder_) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        // An 8 px dot centred in the chip: (19 - 8) / 2 = 5.5 on each side.
        p.drawEllipse(QRectF((size - 8) / 2.0, (size - 8) / 2.0, 8, 8));
    } else if (glyph_ && !glyph_->isNull()) {
        GlyphMask::paint(p, QRectF(2, 2, 15, 15), *glyph_, tint);
    }
}

void HistoryIndicatorButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    updateBackground();
    // The shared controller shows the tooltip below the chip after hoverDelay; a missing detail is
    // passed as an empty string.
    VLTooltipController::shared().scheduleShow(this, tooltipTitle_, tooltipDetail_.value_or(QString()),
                                               VLTooltipEdge::below, hoverDelay);
}

void HistoryIndicatorButton::leaveEvent(QEvent*) {
    hovered_ = false;
    updateBackground();
    VLTooltipController::shared().dismiss(this);
}

void HistoryIndicatorButton::mousePressEvent(QMouseEvent* event) {
    VLTooltipController::shared().dismiss(this);
    // Accepting the press keeps the release coming to this chip; ignoring it hands the press to
    // the parent card.
    if (onClick)
        event->accept();
    else
        event->ignore();  // on to the card
}

void HistoryIndicatorButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!onClick) {
        event->ignore();
        return;
    }
    event->accept();
    // The action runs only when the button is released over the chip, so pressing and then
    // dragging off cancels it.
    if (rect().contains(event->position().toPoint())) {
        auto run = onClick;
        run();
    }
}

void HistoryIndicatorButton::hideEvent(QHideEvent*) { VLTooltipController::shared().dismiss(this); }

bool HistoryIndicatorButton::event(QEvent* event) {
    // Qt's own ToolTip event is swallowed, so only the shared controller's tooltip appears.
    if (event->type() == QEvent::ToolTip) return true;
    // A tooltip anchored to this chip is dismissed before the chip moves to another parent.
    if (event->type() == QEvent::ParentAboutToChange) VLTooltipController::shared().dismiss(this);
    return QWidget::event(event);
}

}  // namespace zeduv
