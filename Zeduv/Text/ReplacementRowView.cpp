/*
 * Shows one rule as hand-placed labels and a delete button, and on a click swaps them for an
 * inline ReplacementPairField and a save button that the row owns. Three flags steer it: editing_
 * chooses labels or editor, hovered_ records the list's hover look, and retired_ stops saving once
 * the owner has replaced the list. A save goes through onSave and only a saved outcome closes the
 * editor; a refusal tints it. beginEditing first asks the parent ReplacementListView to close
 * other editors, which may rebuild the list and retire this row, in which case the request is
 * passed on through onOpenInRebuiltList.
 */
#include "Zeduv/Text/ReplacementRowView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "Zeduv/Text/ReplacementListView.h"
#include "Zeduv/Text/ReplacementPairField.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <chrono>
#include <cmath>

namespace zeduv {

namespace {

// A new-rule bar: 2 × 20, accent, corner radius 1.
class NewEdge : public QWidget {
public:
    // Transparent to the mouse, so a press on the row's left edge still reaches the row and opens
    // the editor.
    explicit NewEdge(QWidget* parent) : QWidget(parent) {
        setFixedSize(2, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ControlPaint::roundedRect(rect(), 1), VLColor::accent().resolve(this));
    }
};

}  // namespace

ReplacementRowView::ReplacementRowView(kit::ReplacementRule rule, int index, QWidget* parent)
    : QWidget(parent),
      heardLabel(new KitLabel(qs(rule.heard), this)),
      arrow(new KitLabel(QStringLiteral("→"), this)),
      writeLabel(new KitLabel(qs(rule.write), this)),
      editLabel(new KitLabel(Lq("replacements.edit"), this)),
      deleteButton(new BorderlessButton(QStringLiteral("✕"), this)),
      newEdge(new NewEdge(this)),
      rule_(std::move(rule)),
      index_(index) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    heardLabel->setFont(VLFont::system(12.5, QFont::Normal));
    heardLabel->setColor(VLColor::textSecondary());
    arrow->setFont(VLFont::system(12, QFont::Normal));
    arrow->setColor(VLColor::cardCountText());
    writeLabel->setFont(VLFont::system(12.5, QFont::DemiBold));
    writeLabel->setColor(VLColor::textPrimary());
    editLabel->setFont(VLFont::system(11, QFont::DemiBold));
    editLabel->setColor(VLColor::accentSoft());
    editLabel->setAlignment(Qt::AlignCenter);
    editLabel->hide();
    // The labels let presses through, so a click anywhere except the delete button reaches
    // mousePressEvent.
    for (KitLabel* label : {heardLabel, arrow, writeLabel, editLabel}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    deleteButton->setFont(VLFont::system(12, QFont::Normal));
    deleteButton->setTint(VLColor::textTertiary());
    deleteButton->setAccessibleName(Lq("replacements.delete.a11y"));
    // Reports the store index the row was built with, not its position on screen.
    QObject::connect(deleteButton, &QAbstractButton::clicked, this, [this] {
        if (auto callback = onDelete) callback(index_);
    });
    // Stays hidden until flashAsNew shows it.
    newEdge->hide();
    setAccessibleName(Lq("replacements.row.a11y", {rule_.heard, rule_.write}));
    layoutContents();
}

// While the unflash animation runs, the raised colour's alpha is scaled by unflash_: an opaque
// colour at unflash_ 0.4 is drawn at 0.4 alpha. Otherwise the row draws its hover or editing
// background, or nothing.
std::optional<QColor> ReplacementRowView::backgroundColor() const {
    if (animations_.isAnimating("unflash")) {
        QColor c = VLColor::surfaceRaised().resolve(this);
        c.setAlphaF(c.alphaF() * unflash_);
        return c;
    }
    if (background_) return background_->resolve(this);
    return std::nullopt;
}

void ReplacementRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fill has square corners unless editing; the editing outline is inset by 1 with radius
    // 11, so its 1-pixel pen stays inside the rounded fill of radius 12.
    if (const auto fill = backgroundColor()) p.fillPath(ControlPaint::roundedRect(rect(), cornerRadius()), *fill);
    if (editing_) {
        p.setPen(QPen(VLColor::accent().resolve(this), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ControlPaint::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11));
    }
}

void ReplacementRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

// Both labels share the width left after the 16 left inset, the arrow and its gaps, the edit hint,
// the delete button and the 12 right margin. With w = 400, arrow 12, hint 24 and button 20: (400 −
// 118) / 2 = 141 per label. The hint's space is kept even while it is hidden.
void ReplacementRowView::layoutContents() {
    const int h = height();
    const double w = width();
    auto centred = [h](QWidget* view, double x, double width, int height) {
        view->setGeometry(static_cast<int>(std::round(x)), (h - height) / 2, std::max(0, static_cast<int>(std::round(width))), height);
    };
    newEdge->move(0, (h - newEdge->height()) / 2);
    const double arrowWidth = std::ceil(QFontMetricsF(arrow->font()).horizontalAdvance(arrow->text()));
    const double editWidth = std::ceil(QFontMetricsF(editLabel->font()).horizontalAdvance(editLabel->text()));
    const QSize del = deleteButton->sizeHint();
    const double labelWidth = std::max(0.0, (w - 16 - 8 - arrowWidth - 8 - 8 - editWidth - 10 - del.width() - 12) / 2);
    const int lineHeight = heardLabel->sizeHint().height();
    double x = 16;
    centred(heardLabel, x, labelWidth, lineHeight);
    x += labelWidth + 8;
    centred(arrow, x, arrowWidth, arrow->sizeHint().height());
    x += arrowWidth + 8;
    centred(writeLabel, x, labelWidth, lineHeight);
    x += labelWidth + 8;
    centred(editLabel, x, editWidth, editLabel->sizeHint().height());
    // The delete button is pinned 12 from the right edge whatever the label widths are.
    centred(deleteButton, w - 12 - del.width(), del.width(), del.height());
    // The save button takes the same right-hand slot, and the editor spans from x = 12 to 8 pixels
    // before it.
    if (editor_ && saveButton_) {
        const QSize save = saveButton_->sizeHint();
        centred(saveButton_, w - 12 - save.width(), save.width(), save.height());
        centred(editor_, 12, w - 12 - 8 - save.width() - 12, editor_->height());
    }
}

// The edit hint is hidden in both cases; only setHovered shows it again.
void ReplacementRowView::showLabels(bool shown) {
    for (QWidget* view : {static_cast<QWidget*>(heardLabel), static_cast<QWidget*>(arrow), static_cast<QWidget*>(writeLabel),
                          static_cast<QWidget*>(deleteButton)})
        view->setVisible(shown);
    editLabel->hide();
}

// Ignored while editing, so a hover sweep cannot replace the editing background or show the hint.
void ReplacementRowView::setHovered(bool hovered) {
    if (editing_) return;
    hovered_ = hovered;
    background_ = hovered ? std::optional<DynamicColor>(VLColor::surfaceRaised()) : std::nullopt;
    editLabel->setVisible(hovered);
    deleteButton->setTint(hovered ? VLColor::textSecondary() : VLColor::textTertiary());
    update();
}

void ReplacementRowView::beginEditing(bool focusingWrite) {
    // Does nothing when already editing or once retired.
    if (editing_ || retired_) return;
    if (auto* list = dynamic_cast<ReplacementListView*>(parentWidget())) {
        // Saving another row rebuilds the list, and this row with it.
        const auto reopen = onOpenInRebuiltList;
        // The callback and index are copied first because closeEditors can retire this row, which
        // clears onOpenInRebuiltList.
        const int at = index_;
        list->closeEditors(this);
        if (retired_) {
            if (reopen) reopen(at, focusingWrite);
            return;
        }
    }
    editing_ = true;
    hovered_ = false;
    showLabels(false);
    // Drops a running fade, because backgroundColor gives the unflash colour precedence over
    // background_.
    animations_.remove("unflash");
    background_ = VLColor::surface3();

    auto* editor = new ReplacementPairField(ReplacementPairField::Style::inline_, this);
    editor->heardField->setText(qs(rule_.heard));
    editor->writeField->setText(qs(rule_.write));
    // Each callback checks the QPointer, so it does nothing once the row has been destroyed.
    QPointer<ReplacementRowView> self(this);
    editor->onSubmit = [self] {
        if (self) self->commit();
    };
    editor->onCancel = [self] {
        if (self) self->endEditing();
    };
    editor->onFocusLost = [self] {
        // A focus loss commits only while still editing, so a loss that follows endEditing does
        // nothing.
        if (self && self->editing_) self->commit();
    };
    editor_ = editor;
    auto* save = new VLButton(Lq("replacements.save"), VLButton::Style::primary, VLButton::Size::compact, this);
    save->onClick = [self] {
        if (self) self->commit();
    };
    saveButton_ = save;
    // Laid out before showing, so the editor and button appear in place.
    layoutContents();
    editor->show();
    save->show();
    update();
    QLineEdit* field = focusingWrite ? editor->writeField : editor->heardField;
    field->setFocus(Qt::OtherFocusReason);
    // Called directly after the programmatic focus move, as the pair field expects, so isFocused
    // is set right away.
    editor->focusChanged();
}

void ReplacementRowView::endEditing() {
    // Does nothing when not editing, so a second cancel or commit is harmless.
    if (!editing_) return;
    editing_ = false;
    // The editor may be running the key handler that brought us here: it goes later.
    for (QWidget* view : {static_cast<QWidget*>(editor_.data()), static_cast<QWidget*>(saveButton_.data())}) {
        if (!view) continue;
        view->hide();
        view->deleteLater();
    }
    // The callbacks are cleared so a queued focus check or key in the closing editor cannot commit
    // or cancel again.
    if (editor_) {
        editor_->onSubmit = nullptr;
        editor_->onCancel = nullptr;
        editor_->onFocusLost = nullptr;
    }
    if (saveButton_) saveButton_->onClick = nullptr;
    editor_ = nullptr;
    saveButton_ = nullptr;
    showLabels(true);
    background_.reset();
    update();
    // Called after the labels and background are restored, so the owner sees the row in its plain
    // state.
    if (auto callback = onEditingEnded) callback();
}

void ReplacementRowView::commit() {
    // Nothing happens without an editor or after retirement; with no onSave set the editor simply
    // closes.
    if (!editor_ || retired_) return;
    if (!onSave) {
        endEditing();
        return;
    }
    // onSave is copied and the editor held by QPointer because the save may rebuild the list,
    // clear the callback and delete the editor.
    const auto save = onSave;
    QPointer<ReplacementPairField> editor = editor_;
    const Replacements::WriteOutcome outcome = save(index_, editor->heardField->text(), editor->writeField->text());
    if (outcome.kind == Replacements::WriteOutcome::Kind::saved) {
        endEditing();
        return;
    }
    // After a refusal the editor may already be gone. If it remains, the tint shows why:
    // destructive for a failed write, hairline for an incomplete pair and warning for any other
    // rejection.
    if (!editor) return;
    if (outcome.kind == Replacements::WriteOutcome::Kind::saveFailed) {
        editor->setWarningTint(VLColor::destructive());
    } else if (outcome.rejection.kind == kit::ReplacementRules::Rejection::Kind::incomplete) {
        editor->setWarningTint(VLColor::hairline());
    } else {
        editor->setWarningTint(VLColor::warning());
    }
}

void ReplacementRowView::retire() {
    // Clears every outward callback, the editor's and the save button's included, so nothing
    // reaches the old owner; the widgets stay until the owner deletes them.
    retired_ = true;
    onDelete = nullptr;
    onSave = nullptr;
    onOpenInRebuiltList = nullptr;
    onEditingEnded = nullptr;
    if (editor_) {
        editor_->onSubmit = nullptr;
        editor_->onCancel = nullptr;
        editor_->onFocusLost = nullptr;
    }
    if (saveButton_) saveButton_->onClick = nullptr;
}

void ReplacementRowView::flashAsNew() {
    // Shows the raised background and the edge bar for flashMs, then fades the background over
    // unflashMs. A row that is editing when the timer fires skips the fade.
    background_ = VLColor::surfaceRaised();
    newEdge->show();
    update();
    QPointer<ReplacementRowView> self(this);
    KitTimers::current().singleShot(std::chrono::milliseconds(flashMs), this, [self] {
        if (!self || self->editing_) return;
        self->newEdge->hide();
        self->background_.reset();
        // unflash_ starts at 1, so the frames before the animation's first value draw the full
        // colour.
        self->unflash_ = 1;
        self->animations_.animate("unflash", 1.0, 0.0, unflashMs, QEasingCurve(QEasingCurve::Linear),
                                  [self](const QVariant& v) {
                                      if (!self) return;
                                      self->unflash_ = v.toDouble();
                                      self->update();
                                  });
        self->update();
    });
}

void ReplacementRowView::mousePressEvent(QMouseEvent* event) {
    // Only the left button acts: the first click opens the editor on the heard side, and later
    // clicks focus the side under the pointer, mapped into the editor's coordinates.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!editing_) {
        beginEditing(false);
        return;
    }
    if (editor_) editor_->focusSide(editor_->mapFrom(this, event->position()));
}

bool ReplacementRowView::event(QEvent* event) {
    // While not editing, a tooltip shows the full text of the heard or write label under the
    // pointer, within that label's area.
    if (event->type() == QEvent::ToolTip && !editing_) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (KitLabel* label : {heardLabel, writeLabel}) {
            if (label->geometry().contains(help->pos())) {
                // Plain text: a rule side that looks like markup shows as typed.
                QToolTip::showText(help->globalPos(), QStringLiteral("<span>%1</span>").arg(label->text().toHtmlEscaped()), this,
                                   label->geometry());
                return true;
            }
        }
        // Over neither label any open tooltip is hidden; returning true keeps QWidget's own
        // tooltip handling from running.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace zeduv
