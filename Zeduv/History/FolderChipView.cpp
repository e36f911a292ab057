/*
 * Draws one folder chip as a rounded capsule and builds its context menu. The capsule is filled
 * from the folder's palette or, for the rainbow hue, from a faint twelve-stop gradient, with an
 * optional inset ring. The host sets `folder`, then calls updateColors() and
 * updateSelectionAppearance(); these cache the capsule, rainbow and ring state and request a
 * repaint, and paintEvent only reads that cache. Menu actions reach the trigger methods through
 * QPointer guards, and each trigger passes a copy of the folder to the host's callback. Both
 * update methods and every trigger do nothing while no folder is bound.
 */
#include "Zeduv/History/FolderChipView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/FolderChipPalette.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace zeduv {

namespace {

// Corner radius of the capsule and the ring; paintEvent caps it at half the height, so at the
// 26-point hint height 14 becomes 13.
constexpr double capsuleRadius = 14;
// Corner radius of the rainbow fill, capped the same way; at height 26 both radii end up as 13.
constexpr double rainbowRadius = 13;
// Horizontal padding on each side of the name label; resizeEvent subtracts twice this from the
// width, so a 140-wide chip leaves 110 points for the text.
constexpr int labelInset = 15;

QFont chipFont() { return VLFont::display(11.5, 700); }

// Hues step by 30 degrees, so i from 0 to 11 spans 0 to 330 degrees at fixed saturation and value;
// alpha sets the strength, 0.22 on the chip and 1 on the menu swatch.
QColor rainbowColor(int i, float alpha) { return QColor::fromHsvF(float(i * 30) / 360.0f, 0.55f, 0.95f, alpha); }

// Whole degrees compared as doubles: a huge hue has no integer form; anything not finite
// matches nothing.
bool sameDegree(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    // Rounds to the nearest degree: 29.6 and 30.4 both match 30, while 30.5 rounds away from zero
    // to 31.
    return std::round(a) == std::round(b);
}

}  // namespace

// A function-local static, built once on first use and shared by every chip; makeColorSubmenu
// walks it in this order.
const std::vector<double>& FolderChipView::menuHues() {
    static const std::vector<double> hues{-1, -2, 0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
    return hues;
}

// The label is a child of the chip, so it goes with the chip. It ignores mouse events, so clicks
// and right-clicks land on the chip itself.
FolderChipView::FolderChipView(QWidget* parent) : QWidget(parent), nameLabel_(new KitLabel({}, this)) {
    setObjectName(identifier);
    nameLabel_->setFont(chipFont());
    nameLabel_->setColor(VLColor::textPrimary());
    nameLabel_->setElideMode(Qt::ElideRight);
    nameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With an empty name the hint is 0 + 32 by 26, so a new chip starts at 32 by 26 until a name
    // is set.
    resize(sizeHint());
}

void FolderChipView::setName(const QString& name) {
    nameLabel_->setText(name);
    // Asks any managing layout to query sizeHint again; the chip's actual size is set by that
    // layout or the host.
    updateGeometry();
}

QString FolderChipView::name() const { return nameLabel_->text(); }

QSize FolderChipView::sizeHint() const {
    // Measured in the same font the label uses, so the hint matches what the label draws.
    const double text = QFontMetricsF(chipFont()).horizontalAdvance(nameLabel_->text());
    // Example: a name 60.3 wide gives ceil 61 + 32 = 93. A name wider than 108 hits the 140 cap,
    // and past the label's 110 points the label elides it on the right.
    return {int(std::min(140.0, std::ceil(text) + 32)), 26};
}

void FolderChipView::resizeEvent(QResizeEvent*) {
    // Centres the label vertically at its own hint height; the width is held at zero on a chip
    // narrower than 30.
    const int h = nameLabel_->sizeHint().height();
    nameLabel_->setGeometry(labelInset, (height() - h) / 2, std::max(0, width() - 2 * labelInset), h);
}

void FolderChipView::setSelected(bool selected) {
    selected_ = selected;
    updateSelectionAppearance();
}

void FolderChipView::updateColors() {
    if (!folder) return;
    // The rainbow is chosen by exact equality with the folder type's rainbow hue, the same test
    // colorSwatch uses.
    rainbow_ = folder->hue == kit::Folder::rainbowHue;
    if (rainbow_) {
        // Kept transparent so capsuleColor() reports no fill; paintEvent checks the rainbow first
        // anyway.
        capsule_ = Qt::transparent;
        // The rainbow is a faint tint over the strip, which is dark in both appearances: the
        // name takes the primary text colour of the dark appearance.
        const QColor onDark = VLColor::textPrimary().dark();
        nameLabel_->setColor(vlDynamic(onDark, onDark));
    } else {
        // The palette derived from the hue gives the fill and the text colour. The same colour is
        // passed for both appearance variants, so the name does not change with the system
        // appearance.
        const FolderChipPalette palette(folder->hue);
        capsule_ = palette.backgroundColor;
        nameLabel_->setColor(vlDynamic(palette.textColor, palette.textColor));
    }
    update();
}

void FolderChipView::updateSelectionAppearance() {
    if (!folder) return;
    // The ring colour is taken from the palette even while the width is 0, so a later selection or
    // drag shows the right colour at once.
    const FolderChipPalette palette(folder->hue);
    ringColor_ = palette.borderColor;
    // Drag-over wins over selection: width 3 while a card is over the chip, else 2 when selected,
    // else 0, which paints no ring.
    ringWidth_ = isDropTarget ? 3 : selected_ ? 2 : 0;
    update();
}

void FolderChipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = std::min(capsuleRadius, bounds.height() / 2);
    if (rainbow_) {
        QLinearGradient gradient(bounds.left(), 0, bounds.right(), 0);
        // Twelve stops are spread evenly from the left edge to the right: stop i sits at i/11, so
        // 0, about 0.09, and so on up to 1.
        for (int i = 0; i < 12; ++i) gradient.setColorAt(i / 11.0, rainbowColor(i, 0.22f));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        const double r = std::min(rainbowRadius, bounds.height() / 2);
        p.drawRoundedRect(bounds, r, r);
    } else if (capsule_.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(capsule_);
        p.drawRoundedRect(bounds, radius, radius);
    }
    if (ringWidth_ > 0) {
        // A layer border: drawn inside the bounds.
        const double half = ringWidth_ / 2.0;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ringColor_, ringWidth_));
        p.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
}

// Returns nullptr without a folder, and contextMenuEvent then shows nothing.
std::unique_ptr<QMenu> FolderChipView::makeMenu() {
    if (!folder) return nullptr;
    auto menu = std::make_unique<QMenu>();
    // Each action lambda holds this QPointer, which becomes null once the chip is destroyed, so a
    // late trigger does nothing.
    QPointer<FolderChipView> self(this);
    auto title = [](const char* key) { return PlainText::menuTitle(Lq(key)); };
    QAction* rename = menu->addAction(title("history.folders.menu.rename"));
    connect(rename, &QAction::triggered, this, [self] {
        if (self) self->triggerRename();
    });
    QAction* color = menu->addAction(title("history.folders.menu.changeColor"));
    // release() gives up unique ownership. setParent then makes the submenu a child of the main
    // menu while keeping its popup window flags, so it is deleted together with the menu.
    QMenu* submenu = makeColorSubmenu(folder->hue).release();
    submenu->setParent(menu.get(), submenu->windowFlags());
    color->setMenu(submenu);
    QAction* setDefault = menu->addAction(title("history.folders.menu.setDefault"));
    // Only the default folder's entry is checkable and checked. It is also disabled, since that
    // folder is already the default.
    setDefault->setCheckable(folder->isDefault);
    setDefault->setChecked(folder->isDefault);
    setDefault->setEnabled(!folder->isDefault);
    connect(setDefault, &QAction::triggered, this, [self] {
        if (self) self->triggerSetDefault();
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(title("history.folders.menu.delete"));
    // The host decides through canDelete whether Delete is offered as enabled.
    remove->setEnabled(canDelete);
    connect(remove, &QAction::triggered, this, [self] {
        if (self) self->triggerDelete();
    });
    return menu;
}

std::unique_ptr<QMenu> FolderChipView::makeColorSubmenu(double currentHue) {
    auto menu = std::make_unique<QMenu>();
    QPointer<FolderChipView> self(this);
    for (double hue : menuHues()) {
        QAction* item = menu->addAction(QIcon(QPixmap::fromImage(colorSwatch(hue))), QStringLiteral(" "));
        // The hue travels on the action itself; triggerChangeColor reads it back from the action's
        // data when the action fires.
        item->setData(hue);
        const bool current = sameDegree(hue, currentHue);
        // Only the entry whose hue rounds to the same degree as currentHue is checkable and
        // checked; with a non-finite currentHue, no entry is.
        item->setCheckable(current);
        item->setChecked(current);
        connect(item, &QAction::triggered, this, [self, item] {
            if (self) self->triggerChangeColor(item);
        });
    }
    return menu;
}

QImage FolderChipView::colorSwatch(double hue) {
    // The image is premultiplied ARGB and starts transparent, so only the 14-point circle, inset
    // by 1 on each side, is opaque.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF oval(1, 1, 14, 14);
    // Exact equality with the rainbow hue selects the full-strength gradient; every other hue uses
    // the palette's swatch colour.
    if (hue == kit::Folder::rainbowHue) {
        QLinearGradient gradient(oval.left(), 0, oval.right(), 0);
        for (int k = 0; k < 12; ++k) gradient.setColorAt(k / 11.0, rainbowColor(k, 1.0f));
        p.setBrush(gradient);
    } else {
        p.setBrush(FolderChipPalette(hue).swatchColor);
    }
    p.drawEllipse(oval);
    return image;
}

// Each action hands a copy of the folder and of the callback to the caller: the host may
// reload the bar, and so delete this chip, from inside the callback.
void FolderChipView::triggerRename() {
    if (!folder) return;
    const kit::Folder copy = *folder;
    if (auto callback = onRename) callback(copy);
}

void FolderChipView::triggerSetDefault() {
    if (!folder) return;
    const kit::Folder copy = *folder;
    if (auto callback = onSetDefault) callback(copy);
}

void FolderChipView::triggerDelete() {
    if (!folder) return;
    const kit::Folder copy = *folder;
    if (auto callback = onDelete) callback(copy);
}

void FolderChipView::triggerChangeColor(const QAction* item) {
    // No folder or no action means no callback.
    if (!folder || !item) return;
    const QVariant data = item->data();
    const int type = data.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Float)
        return;
    const double hue = data.toDouble();
    const kit::Folder copy = *folder;
    if (auto callback = onChangeColor) callback(copy, hue);
}

void FolderChipView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = makeMenu();
    if (!menu) return;
    // The menu is its own window and deletes itself on close, so a callback that deletes
    // this chip leaves nothing of the chip on the stack.
    QMenu* open = menu.release();
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->popup(event->globalPos());
    // Accepting the event keeps it from reaching the parent widget as well.
    event->accept();
}

}  // namespace zeduv
