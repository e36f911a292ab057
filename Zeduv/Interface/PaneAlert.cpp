/*
 * Runs settings-pane alerts through one replaceable runner held in a function-local static. The
 * default runner builds a warning QMessageBox and answers the index of the chosen button.
 */
#include "Zeduv/Interface/PaneAlert.h"
#include "Zeduv/Interface/PlainText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zeduv {

namespace {

int messageBox(const PaneAlert& alert) {
    // The title serves as both window title and main text; setAlertTexts then puts the title and
    // message in as plain text.
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(alert.title), QString::fromStdString(alert.title));
    PlainText::setAlertTexts(box, QString::fromStdString(alert.title), QString::fromStdString(alert.message));
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        // Only the first button accepts and becomes the default; every later one rejects.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[i]), role));
    }
    if (!buttons.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    // With three buttons, a close answers 2; with none it answers -1.
    return static_cast<int>(buttons.size()) - 1;  // closed: the last (cancel) button
}

PaneAlertRunner& runner() {
    static PaneAlertRunner r = messageBox;
    return r;
}

}  // namespace

int runPaneAlert(const PaneAlert& alert) { return runner()(alert); }

// An empty runner puts the message box back, so runPaneAlert always has something to call.
void setPaneAlertRunner(PaneAlertRunner r) { runner() = r ? std::move(r) : PaneAlertRunner(messageBox); }

}  // namespace zeduv
