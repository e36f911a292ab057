/*
 * Builds the cloud engine card from one CloudCardState: a header row, a body that depends on the
 * state's kind and on whether a key is being edited, then the shared error label. headerLook and
 * look turn the kind into the header's radio, click action, colours and buttons and into the
 * border and fill; populate assembles rows into content_, and rebuild tears them down and
 * assembles again after editingKey_ changes. Actions leave through the on* callbacks, each guarded
 * by a QPointer so that a callback destroying the card is survived.
 */
#include "Zeduv/Models/CloudEngineCardView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Models/CloudAddressText.h"
#include "Zeduv/Models/CloudGlyphView.h"
#include "Zeduv/Models/CloudRadioView.h"
#include "Zeduv/Models/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zeduv {

namespace {

using Kind = kit::CloudCardState::Kind;

// Applies the same alpha to both the dark and the light colour, so the tint follows the scheme.
DynamicColor alpha(const DynamicColor& color, double a) {
    return DynamicColor(ControlPaint::withAlpha(color.dark(), a), ControlPaint::withAlpha(color.light(), a));
}

// The lit cards' title and glyph: white on the dark gradient; on the light one, white would
// all but vanish, so the title takes the primary text and the glyph the accent.
const DynamicColor& litTitle() {
    static const DynamicColor c(QColor(Qt::white), VLColor::textPrimary().light());
    return c;
}

const DynamicColor& litGlyph() {
    static const DynamicColor c(QColor(Qt::white), VLColor::accent().light());
    return c;
}

// none hides the radio; spinning is used while a key is validated.
enum class Radio { none, idle, filled, spinning };
enum class Click { none, useCloud, disableCloud };

// replace and remove decide which of the header's two buttons exist, and only while no key is
// being edited.
struct HeaderLook {
    Radio radio;
    Click click;
    DynamicColor glyphTint;
    double glyphOpacity;
    DynamicColor titleColor;
    DynamicColor subtitleColor;
    bool replace;
    bool remove;
};

// active and degraded share one header; they differ in the body and in look's border colour.
HeaderLook headerLook(Kind kind) {
    switch (kind) {
        case Kind::inactive:
            return {Radio::idle, Click::useCloud, VLColor::accentSoft(), 1.0, VLColor::textPrimary(),
                    VLColor::textSecondary(), true, true};
        case Kind::active:
            return {Radio::filled, Click::disableCloud, litGlyph(), 1.0, litTitle(), VLColor::accentSoft(), true, true};
        case Kind::degraded:
            return {Radio::filled, Click::disableCloud, litGlyph(), 1.0, litTitle(), VLColor::accentSoft(), true, true};
        case Kind::noKey:
            return {Radio::none, Click::none, VLColor::textSecondary(), 0.6, VLColor::textPrimary(),
                    VLColor::textSecondary(), false, false};
        case Kind::validating:
            return {Radio::spinning, Click::none, VLColor::textSecondary(), 0.7, VLColor::textPrimary(),
                    VLColor::textSecondary(), false, false};
        case Kind::keyRejected:
            return {Radio::idle, Click::none, VLColor::textSecondary(), 0.6, VLColor::textPrimary(),
                    VLColor::textSecondary(), true, false};
        case Kind::providerLimit:
        case Kind::keyringLocked:
        case Kind::addressUnusable:
            // These three keep the lit glyph and a disable click but plain title colours, since
            // look gives them no gradient to stand on.
            return {Radio::filled, Click::disableCloud, litGlyph(), 1.0, VLColor::textPrimary(), VLColor::textSecondary(),
                    false, false};
    }
    // Reached only for a kind outside the enumerators; it falls back to the noKey header, with no
    // radio and no buttons.
    return headerLook(Kind::noKey);
}

// Drops a row that may be the sender of the click being handled.
void dropLater(QWidget* w) {
    // Hidden and unparented at once so the card's layout no longer shows it; deletion waits for
    // the event loop, when the click handler has returned.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

}  // namespace

CloudEngineCardView::CloudEngineCardView(kit::CloudCardState state, QWidget* parent)
    : ChromaFillView(parent), state_(std::move(state)) {
    buildScaffold();
}

void CloudEngineCardView::buildScaffold() {
    // Made once and kept across rebuilds; populate re-adds it as the last row each time.
    errorLabel_ = new KitLabel(QString(), this);
    errorLabel_->setFont(VLFont::system(10.5));
    errorLabel_->setColor(VLColor::destructive());
    wrapping(errorLabel_);
    errorLabel_->hide();

    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(16, 14, 16, 14);
    content_->setSpacing(10);
    populate();
}

bool CloudEngineCardView::offersReplace() const { return headerLook(state_.kind()).replace; }

void CloudEngineCardView::populate() {
    // Every row pointer is cleared before the rows are made again, so a pointer left over from the
    // previous kind never survives into this one.
    radio_ = nullptr;
    glyph_ = nullptr;
    title_ = subtitle_ = privacy_ = explanation_ = nullptr;
    replace_ = delete_ = keyRowButton_ = nullptr;
    banner_ = nullptr;
    keyField_ = nullptr;

    content_->addWidget(headerRow());
    // Copied once, so every row of this pass agrees on the editing state.
    const bool editing = editingKey_;
    switch (state_.kind()) {
        case Kind::inactive:
        case Kind::active:
            // Editing the key of a working engine swaps the privacy line for the paste row.
            content_->addWidget(editing ? pasteRow(false) : static_cast<QWidget*>(privacyLine()));
            break;
        case Kind::degraded:
            if (editing) {
                content_->addWidget(pasteRow(false));
            } else {
                content_->addWidget(privacyLine());
                // The state's payload is inserted into the degraded warning.
                content_->addWidget(warningBanner(
                    Lq("engine.degraded", {state_.payload()})));
            }
            break;
        case Kind::noKey: {
            explanation_ = new KitLabel(Lq("engine.key.empty.body"), this);
            explanation_->setFont(VLFont::system(11));
            explanation_->setColor(VLColor::textSecondary());
            wrapping(explanation_);
            content_->addWidget(explanation_);
            // With no key yet, the paste row comes with a Get key button instead of Cancel.
            content_->addWidget(pasteRow(true));
            break;
        }
        // Validating adds no body; the header's spinning radio and subtitle carry the state.
        case Kind::validating: break;
        case Kind::keyRejected:
            content_->addWidget(editing ? static_cast<QWidget*>(pasteRow(false))
                                        : warningBanner(Lq("engine.key.rejected")));
            break;
        case Kind::providerLimit: content_->addWidget(warningBanner(Lq("engine.key.limit"))); break;
        case Kind::keyringLocked: content_->addWidget(warningBanner(Lq("cloud.keychain.locked"))); break;
        case Kind::addressUnusable:
            content_->addWidget(warningBanner(CloudAddressText::message(
                state_.addressProblem().value_or(kit::CloudAddressProblem::malformed))));
            break;
    }
    // Always last, whatever the kind.
    content_->addWidget(errorLabel_);
}

void CloudEngineCardView::rebuild() {
    // Each layout item is taken out and deleted; its widget is dropped separately, and the error
    // label is kept for populate to re-add.
    while (QLayoutItem* item = content_->takeAt(0)) {
        QWidget* w = item->widget();
        delete item;
        if (w && w != errorLabel_) dropLater(w);
    }
    populate();
    // The row count and texts change with the kind, so the parent layout is told the height may
    // have changed.
    updateGeometry();
}

std::vector<QWidget*> CloudEngineCardView::rows() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < content_->count(); ++i)
        if (QWidget* w = content_->itemAt(i)->widget()) out.push_back(w);
    return out;
}

QWidget* CloudEngineCardView::headerRow() {
    const HeaderLook look = headerLook(state_.kind());
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);

    if (look.radio != Radio::none) {
        radio_ = new CloudRadioView(look.radio == Radio::idle     ? CloudRadioView::Mode::idle
                                    : look.radio == Radio::filled ? CloudRadioView::Mode::filled
                                                                  : CloudRadioView::Mode::spinning,
                                    row);
        // The radio's callback may run after the card is gone, so it holds a QPointer and checks
        // it first.
        QPointer<CloudEngineCardView> self(this);
        if (look.click == Click::useCloud) {
            radio_->setOnClick([self] {
                if (self && self->onUseCloud) self->onUseCloud();
            });
        } else if (look.click == Click::disableCloud) {
            radio_->setOnClick([self] {
                if (self && self->onDisableCloud) self->onDisableCloud();
            });
        }
        h->addWidget(radio_, 0, Qt::AlignVCenter);
    }

    glyph_ = new CloudGlyphView(look.glyphTint, look.glyphOpacity, row);
    h->addWidget(glyph_, 0, Qt::AlignVCenter);

    auto* column = new QWidget(row);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    title_ = new KitLabel(Lq("engine.card.title"), column);
    title_->setFont(VLFont::display(14, 700));
    title_->setColor(look.titleColor);
    QString subtitle = Lq("engine.card.subtitle");
    // Validating shows its own subtitle; inactive and active show the payload unless a key is
    // being edited; every other kind keeps the generic subtitle.
    if (state_.kind() == Kind::validating) subtitle = Lq("engine.key.validating");
    else if ((state_.kind() == Kind::inactive || state_.kind() == Kind::active) && !editingKey_)
        subtitle = QString::fromStdString(state_.payload());
    subtitle_ = new KitLabel(subtitle, column);
    subtitle_->setFont(VLFont::system(11));
    subtitle_->setColor(look.subtitleColor);
    subtitle_->setElideMode(Qt::ElideRight);
    v->addWidget(title_);
    v->addWidget(subtitle_);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    h->addWidget(column, 1);

    // While editing, both buttons go, and Cancel in the paste row is the way back.
    if ((look.replace || look.remove) && !editingKey_) {
        auto* buttons = new QWidget(row);
        auto* b = new QHBoxLayout(buttons);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(8);
        QPointer<CloudEngineCardView> self(this);
        if (look.replace) {
            replace_ = new VLButton(Lq("engine.key.replace"), VLButton::Style::secondary, VLButton::Size::medium, buttons);
            replace_->onClick = [self] {
                if (!self) return;
                if (self->onReplaceKey) self->onReplaceKey();
                // Checked again because onReplaceKey may have destroyed the card.
                if (!self) return;
                self->editingKey_ = true;
                // This button lives in the header that rebuild drops, which dropLater's deferred
                // deletion allows.
                self->rebuild();
            };
            b->addWidget(replace_);
        }
        if (look.remove) {
            delete_ = new VLButton(Lq("engine.key.delete"), VLButton::Style::destructive, VLButton::Size::medium, buttons);
            delete_->onClick = [self] {
                if (self && self->onDeleteKey) self->onDeleteKey();
            };
            b->addWidget(delete_);
        }
        buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        h->addWidget(buttons, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* CloudEngineCardView::pasteRow(bool withGetKey) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Each pass makes a new field, so text typed before a rebuild is not kept.
    keyField_ = new VLPillField(Lq("engine.key.placeholder"), std::nullopt, row);
    keyField_->setShowsRestingBorder(true);
    keyField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPointer<CloudEngineCardView> self(this);
    // The field is guarded too, since a rebuild may drop it while a commit is on its way.
    QPointer<VLPillField> field(keyField_);
    keyField_->setSecret(true);
    // Checked only once whole (pasted, Return, or leaving the field), never per keystroke.
    keyField_->onCommit = [self, field](const QString& text) {
        if (!self || !field) return;
        // An empty commit reaches no callback.
        if (text.isEmpty()) return;  // passed on exactly as typed, spaces and all
        if (self->onPasteKey) self->onPasteKey(text);
    };
    h->addWidget(keyField_, 1, Qt::AlignVCenter);
    if (withGetKey) {
        keyRowButton_ = new VLButton(Lq("engine.key.get"), VLButton::Style::secondary, VLButton::Size::medium, row);
        keyRowButton_->onClick = [self] {
            if (self && self->onGetKey) self->onGetKey();
        };
    } else {
        keyRowButton_ = new VLButton(Lq("engine.key.cancel"), VLButton::Style::link, VLButton::Size::medium, row);
        keyRowButton_->onClick = [self] {
            if (!self) return;
            self->editingKey_ = false;
            // Leaving editing rebuilds with the kind's own body and header buttons again.
            self->rebuild();
        };
    }
    keyRowButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    h->addWidget(keyRowButton_, 0, Qt::AlignVCenter);
    return row;
}

KitLabel* CloudEngineCardView::privacyLine() {
    privacy_ = new KitLabel(Lq("engine.privacy.cloud"), this);
    privacy_->setFont(VLFont::system(10.5));
    wrapping(privacy_);
    // Lit for the same two kinds that look paints with the gradient.
    const bool lit = state_.kind() == Kind::active || state_.kind() == Kind::degraded;
    privacy_->setColor(lit ? vlDynamic(hexColor("#cbbdf0"), hexColor("#4c3f8f")) : VLColor::textSecondary());
    return privacy_;
}

VLBanner* CloudEngineCardView::warningBanner(const QString& message) {
    banner_ = new VLBanner(VLBanner::Kind::warning, std::nullopt, message, std::nullopt, std::nullopt, this);
    return banner_;
}

// Each entry is border width, border colour and whether the gradient fills the card.
CloudEngineCardView::Look CloudEngineCardView::look() const {
    switch (state_.kind()) {
        case Kind::inactive:
        case Kind::noKey:
        case Kind::validating: return {1.0, VLColor::hairline(), false};
        case Kind::active: return {1.5, alpha(VLColor::accent(), 0.55), true};
        case Kind::degraded: return {1.5, alpha(VLColor::warning(), 0.5), true};
        case Kind::keyRejected:
        case Kind::providerLimit:
        case Kind::keyringLocked:
        // The failure kinds share degraded's warning border but keep the plain fill.
        case Kind::addressUnusable: return {1.5, alpha(VLColor::warning(), 0.5), false};
    }
    return {1.0, VLColor::hairline(), false};
}

bool CloudEngineCardView::hasHeightForWidth() const { return content_ && content_->hasHeightForWidth(); }

int CloudEngineCardView::heightForWidth(int width) const {
    // Without a height-for-width layout, the height is the layout's total size hint, the same at
    // any width.
    return hasHeightForWidth() ? content_->totalHeightForWidth(width) : content_->totalSizeHint().height();
}

QSize CloudEngineCardView::sizeHint() const {
    // A fixed preferred width of 480, with the height the content needs at that width.
    const int w = 480;
    return {w, heightForWidth(w)};
}

void CloudEngineCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look l = look();
    // Inset by half the border width, since the stroke is centred on the path: 1.5 gives 0.75 on
    // each side, keeping the border inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(l.borderWidth / 2, l.borderWidth / 2, -l.borderWidth / 2,
                                                  -l.borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, corner(), corner());
    if (l.gradient) {
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        // The gradient runs from accent at 25% opacity in the top left to info at 15% in the
        // bottom right.
        g.setColorAt(0, ControlPaint::withAlpha(VLColor::accent().resolve(this), 0.25));
        g.setColorAt(1, ControlPaint::withAlpha(VLColor::info().resolve(this), 0.15));
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape, VLColor::surface2().resolve(this));
    }
    p.setPen(QPen(l.border.resolve(this), l.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

}  // namespace zeduv
