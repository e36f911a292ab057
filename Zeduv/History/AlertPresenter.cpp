/*
 * Shows an AlertRequest as a window-modal QMessageBox parented to the window, and answers through
 * a completion callback. present builds the box, adds the buttons in request order and may place a
 * line edit with placeField. It then records the box in open_ and connects finished to a lambda
 * that turns the clicked button into firstButton plus its index. The box deletes itself on close,
 * and open_ holds QPointers, which turn null once their box is destroyed; isPresenting reads that
 * list.
 */
#include "Zeduv/History/AlertPresenter.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/PlainText.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace zeduv {

namespace {

// A box that asks for a name: no warning sign, the texts in a readable width, and the field
// under them, above the buttons.
void placeField(QMessageBox* box, QLineEdit* field) {
    box->setIcon(QMessageBox::NoIcon);
    // Matches Qt's internal label object names: every message text label except the icon's gets
    // the minimum width.
    for (auto* label : box->findChildren<QLabel*>())
        if (label->objectName().startsWith(QLatin1String("qt_msgbox_")) && label->objectName() != QLatin1String("qt_msgbox_icon_label"))
            label->setMinimumWidth(fieldBoxTextWidth);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* buttons = box->findChild<QDialogButtonBox*>();
    // Without a grid holding the button box, the field goes in a new full-width bottom row, or
    // nowhere when there is no grid.
    if (!grid || !buttons || grid->indexOf(buttons) < 0) {
        if (grid) grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rows, &columns);
    grid->removeWidget(buttons);
    // The texts' column: where the title sits.
    int textColumn = column;
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); title && grid->indexOf(title) >= 0) {
        int r = 0, rs = 1, cs = 1;
        grid->getItemPosition(grid->indexOf(title), &r, &textColumn, &rs, &cs);
    }
    // The field takes the buttons' old row in the title's column, and the buttons move one row
    // down.
    grid->addWidget(field, row, textColumn, 1, 1, Qt::AlignLeft);
    grid->addWidget(buttons, row + 1, column, rows, columns);
}

}  // namespace

void MessageBoxAlertPresenter::present(QWidget* window, const AlertRequest& request, Completion completion) {
    // With no window nothing is shown and the completion never runs.
    if (!window) return;
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(request.style == AlertRequest::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    PlainText::setAlertTexts(*box, QString::fromStdString(request.title), QString::fromStdString(request.message));
    std::vector<QAbstractButton*> buttons;
    const std::string cancel = L("alert.cancel");
    QAbstractButton* escape = nullptr;
    for (const std::string& title : request.buttons) {
        QPushButton* b = box->addButton(QString::fromStdString(title), QMessageBox::ActionRole);
        buttons.push_back(b);
        // The button titled like the localised cancel text takes Escape; if there is none, the
        // last button does.
        if (title == cancel) escape = b;
    }
    if (!buttons.empty()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box->setEscapeButton(escape ? escape : buttons.back());
    }
    QLineEdit* field = nullptr;
    if (request.field) {
        field = new QLineEdit(box);
        field->setFixedSize(240, 24);
        field->setPlaceholderText(QString::fromStdString(request.field->placeholder));
        field->setText(QString::fromStdString(request.field->text));
        if (request.field->selectAll) field->selectAll();
        placeField(box, field);
    }
    // Drops boxes that are already destroyed, so the list does not keep growing.
    open_.erase(std::remove_if(open_.begin(), open_.end(), [](const QPointer<QWidget>& w) { return !w; }), open_.end());
    open_.push_back(box);
    QPointer<QWidget> owner(window);
    QAbstractButton* const fallback = box->escapeButton();
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, field, owner, completion, fallback](int) {
        if (!owner || !completion) return;
        // Closed without a button: as the Escape button.
        QAbstractButton* clicked = box->clickedButton() ? box->clickedButton() : fallback;
        const auto it = std::find(buttons.begin(), buttons.end(), clicked);
        // For buttons Delete, Cancel, a click on Cancel gives 1001. A box closed without a button
        // counts as its escape button, and a button not in the list gives 0.
        const int response = it == buttons.end() ? 0 : firstButton + int(it - buttons.begin());
        completion(response, field ? field->text().toStdString() : std::string());
    });
    box->open();
    // Set after open so that typing goes straight to the field.
    if (field) field->setFocus();
}

bool MessageBoxAlertPresenter::isPresenting(const QWidget* window) const {
    // Only a visible box whose parent is this window counts.
    return std::any_of(open_.begin(), open_.end(),
                       [window](const QPointer<QWidget>& w) { return w && w->isVisible() && w->parentWidget() == window; });
}

}  // namespace zeduv
