/*
 * Builds the orb's AI-style picker from providers the owner sets (custom styles, built-in styles,
 * the active id, the cloud availability) through the picker model, and lays the rows out in a
 * stack on the card. reload() rebuilds rows, views, highlight and badge together, then highlights
 * the active style. Up and Down move that highlight between selectable rows, Return or Enter
 * activates it, and Ctrl with a digit maps the digit through the model to a style id. Every pick
 * starts the dismissal first and then reports a selection, an upgrade request for a dimmed style,
 * or a request for a new style.
 */
#include "Zeduv/Overlay/QuickAccessStylePopover.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/VLBadge.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zeduv {

namespace {

using StyleRowKind = kit::StylePickerRow::Kind;

}  // namespace

QuickAccessStylePopover::QuickAccessStylePopover() : VLOrbPopover(228, /*holdsTextField=*/true) {
    stack_ = new QVBoxLayout(card());
    stack_->setContentsMargins(6, 6, 6, 6);
    stack_->setSpacing(3);
    card()->setAccessibleName(Lq("quickAccess.button.style"));
}

StylePickerRowView* QuickAccessStylePopover::rowView(int index) const {
    auto it = rowViews_.find(index);
    return it == rowViews_.end() ? nullptr : it->second;
}

void QuickAccessStylePopover::reload() {
    // Each provider that is left unset falls back: enabled, no styles, and noneID as the active
    // one, so a popover with no providers still builds a list.
    const kit::StyleRowState state = availability ? availability() : kit::StyleRowState::enabled;
    const std::vector<kit::StylePickerStyle> mine = customs ? customs() : std::vector<kit::StylePickerStyle>{};
    const std::vector<kit::StylePickerStyle> builtIn = builtIns ? builtIns() : std::vector<kit::StylePickerStyle>{};
    const std::string active = activeStyleID ? activeStyleID() : noneID;
    // The third header text is the shortcut hint, built as a chord of the control modifier and the
    // range text.
    const kit::StylePickerHeaders headers{L("quickAccess.style.myStyles"), L("quickAccess.style.builtIn"),
                                          KeyNames::chord({KeyNames::Modifier::control}, "1–3")};
    rows_ = kit::StylePickerModel::rows(mine, builtIn, active, noneID, state, headers);

    // The old rows go on the next turn: a reload may come from one of their own clicks.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    rowViews_.clear();
    // The highlight index and the badge point into the rows just removed, so both are cleared
    // before new ones are made.
    highlighted_.reset();
    noKeyBadge_ = nullptr;

    // Finds the last header from the end; with no header lastHeader stays -1, so no header gets
    // the badge.
    int lastHeader = -1;
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i)
        if (rows_[static_cast<size_t>(i)].kind == StyleRowKind::header) {
            lastHeader = i;
            break;
        }

    QPointer<QuickAccessStylePopover> self(this);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const kit::StylePickerRow& row = rows_[static_cast<size_t>(i)];
        QWidget* view = nullptr;
        switch (row.kind) {
        case StyleRowKind::header: {
            QWidget* badge = nullptr;
            // The badge goes only on the last header, and only when the availability is noKey.
            if (i == lastHeader && state == kit::StyleRowState::noKey)
                badge = noKeyBadge_ = new VLBadge(Lq("engine.badge.noKey"), VLBadge::Style::aiStyle(), VLBadge::Size::tag);
            std::optional<QString> hint;
            if (row.hint) hint = qs(*row.hint);
            view = StylePickerRowView::headerView(qs(row.title), hint, badge);
            break;
        }
        case StyleRowKind::style: {
            // The id and the dimmed flag are captured at build time, so a click acts on the row as
            // this reload saw it.
            auto* r = new StylePickerRowView(row, [self, id = row.id, dimmed = row.isDimmed] {
                if (self) self->activate(id, dimmed);
            });
            rowViews_[i] = r;
            view = r;
            break;
        }
        case StyleRowKind::newStyle: {
            auto* r = new StylePickerRowView(row, [self] {
                if (self) self->createStyle();
            });
            rowViews_[i] = r;
            view = r;
            break;
        }
        case StyleRowKind::divider: view = StylePickerRowView::dividerView(); break;
        }
        view->setParent(card());
        stack_->addWidget(view);
        view->show();
    }
    // Runs after the views exist, because the highlight is drawn on the view that rowView() finds.
    highlightActiveRow();
    sizeToFitCard();
}

std::vector<QWidget*> QuickAccessStylePopover::cascadeViews() const {
    std::vector<QWidget*> views;
    for (const auto& [index, view] : rowViews_) views.push_back(view);
    return views;
}

// Marks the first style row flagged active. If none is active, highlighted_ stays empty and the
// first arrow key starts from the model's no-highlight case.
void QuickAccessStylePopover::highlightActiveRow() {
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const auto& row = rows_[static_cast<size_t>(i)];
        if (row.kind == StyleRowKind::style && row.isActive) {
            highlighted_ = i;
            if (auto* v = rowView(i)) v->setHighlighted(true);
            return;
        }
    }
}

void QuickAccessStylePopover::activate(const std::string& id, bool dimmed) {
    // The check keeps a second pick during the fade from dismissing again; the pick is still
    // reported.
    if (isVisible() && !isDismissing()) dismiss();
    // A dimmed style never becomes active from here; picking it asks for an upgrade instead.
    if (dimmed) {
        if (onUpgradeRequested) onUpgradeRequested();
    } else if (onSelectStyle) {
        onSelectStyle(id);
    }
}

void QuickAccessStylePopover::createStyle() {
    dismiss();
    if (onCreateStyle) onCreateStyle();
}

void QuickAccessStylePopover::activateHighlightedRow() {
    // Guards against an empty or out-of-range highlight, so Return with nothing highlighted does
    // nothing.
    if (!highlighted_ || *highlighted_ < 0 || *highlighted_ >= static_cast<int>(rows_.size())) return;
    const auto& row = rows_[static_cast<size_t>(*highlighted_)];
    if (row.kind == StyleRowKind::style) activate(row.id, row.isDimmed);
    else if (row.kind == StyleRowKind::newStyle) createStyle();
}

void QuickAccessStylePopover::moveHighlight(kit::StylePickerNavDirection direction) {
    // The model picks the next selectable row; when it returns none, the highlight stays where it
    // is.
    const std::optional<int> next = kit::StylePickerModel::nextSelectableIndex(rows_, highlighted_, direction);
    if (!next) return;
    if (highlighted_)
        if (auto* old = rowView(*highlighted_)) old->setHighlighted(false);
    highlighted_ = next;
    if (auto* v = rowView(*next)) {
        v->setHighlighted(true);
        // The accessibility focus event makes assistive tools announce the newly highlighted row
        // even though keyboard focus stays on the popover.
        QAccessibleEvent focus(v, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Ctrl with a digit 0–3 and no other modifier (Command is Ctrl in this application).
bool QuickAccessStylePopover::handleShortcut(QKeyEvent* event) {
    // Keypad digits carry the keypad modifier, so it is removed first: Ctrl with keypad 2 gives
    // Control | Keypad, which becomes Control and passes the check.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::ControlModifier) return false;
    // Qt's codes for 0 to 3 are consecutive, so the digit is the offset from Key_0: Key_2 gives 2.
    if (event->key() < Qt::Key_0 || event->key() > Qt::Key_3) return false;
    const int digit = event->key() - Qt::Key_0;
    // Reads the custom styles again rather than rows_, so a digit maps to the current list.
    const auto id = kit::StylePickerModel::styleID(digit, customs ? customs() : std::vector<kit::StylePickerStyle>{}, noneID);
    // Consumed even when the digit maps to no style, so Ctrl with that digit never reaches the
    // base popover.
    if (!id) return true;  // consumed, nothing happens
    bool dimmed = false;
    // The dimmed flag comes from the shown rows; an id with no style row counts as not dimmed.
    for (const auto& row : rows_)
        if (row.kind == StyleRowKind::style && row.id == *id && row.isDimmed) dimmed = true;
    activate(*id, dimmed);
    return true;
}

void QuickAccessStylePopover::keyPressEvent(QKeyEvent* event) {
    // Shortcuts are tried before navigation; every key handled here is accepted.
    if (handleShortcut(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: activateHighlightedRow(); break;
    case Qt::Key_Down: moveHighlight(kit::StylePickerNavDirection::down); break;
    case Qt::Key_Up: moveHighlight(kit::StylePickerNavDirection::up); break;
    // Other keys, Escape among them, go to the base class, and the early return leaves accepting
    // them to it.
    default: VLOrbPopover::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace zeduv
