#include "Zeduv/History/AlertPresenter.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/PlainText.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace zeduv {

void MessageBoxAlertPresenter::present(QWidget* window, const AlertRequest& request, Completion completion) {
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
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) grid->addWidget(field, grid->rowCount(), 1, 1, 1);
    }
    open_.erase(std::remove_if(open_.begin(), open_.end(), [](const QPointer<QWidget>& w) { return !w; }), open_.end());
    open_.push_back(box);
    QPointer<QWidget> owner(window);
    QAbstractButton* const fallback = box->escapeButton();
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, field, owner, completion, fallback](int) {
        if (!owner || !completion) return;
        // Closed without a button: as the Escape button.
        QAbstractButton* clicked = box->clickedButton() ? box->clickedButton() : fallback;
        const auto it = std::find(buttons.begin(), buttons.end(), clicked);
        const int response = it == buttons.end() ? 0 : firstButton + int(it - buttons.begin());
        completion(response, field ? field->text().toStdString() : std::string());
    });
    box->open();
    if (field) field->setFocus();
}

bool MessageBoxAlertPresenter::isPresenting(const QWidget* window) const {
    return std::any_of(open_.begin(), open_.end(),
                       [window](const QPointer<QWidget>& w) { return w && w->isVisible() && w->parentWidget() == window; });
}

}  // namespace zeduv
