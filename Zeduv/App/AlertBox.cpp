#include "Zeduv/App/AlertBox.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/GroupTransient.h"
#include "Zeduv/Interface/PlainText.h"

#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace zeduv::AlertBox {

namespace {

struct Built {
    QMessageBox* box;
    std::vector<QPushButton*> buttons;
};

Built build(const Alert& alert, QWidget* owner) {
    auto* box = new QMessageBox(owner);
    box->setIcon(QMessageBox::Warning);
    // The application icon (a PNG of the bundle); an unreadable file keeps the standard one.
    if (const auto& bundle = ResourceBundle::zeduvResources())
        if (auto file = bundle->url("AppIcon", "png")) {
            QPixmap icon(qs(file->string()));
            if (!icon.isNull()) box->setIconPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    PlainText::setAlertTexts(*box, qs(alert.title), qs(alert.message));
    std::vector<QPushButton*> buttons;
    for (const auto& title : alert.buttons) buttons.push_back(box->addButton(qs(title), QMessageBox::AcceptRole));
    if (!buttons.empty()) box->setDefaultButton(buttons.front());
    return {box, std::move(buttons)};
}

}  // namespace

int ask(const Alert& alert, QWidget* owner) {
    const Built built = build(alert, owner);
    // The owner may go while the question waits, and take the box with it.
    QPointer<QMessageBox> box = built.box;
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->exec();
    int answer = -1;
    if (box)
        for (std::size_t i = 0; i < built.buttons.size(); ++i)
            if (box->clickedButton() == built.buttons[i]) answer = static_cast<int>(i);
    delete box.data();
    return answer;
}

QMessageBox* notify(const Alert& alert, QWidget* owner) {
    QMessageBox* box = build(alert, owner).box;
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    // Without an owner it concerns the whole application: a window opened or raised after it
    // (the settings window, say) must not hide it.
    if (!owner) GroupTransient::keepInFrontOfTheApplication(*box);
    return box;
}

}  // namespace zeduv::AlertBox
