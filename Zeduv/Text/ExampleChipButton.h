#pragma once
// An example rule offered while the rules list is empty: heard → write +. A click anywhere
// on the chip (its labels included) presses it. Its identifier is the heard text, U+001F
// and the write text.
#include <QAbstractButton>

namespace zeduv {

class ExampleChipButton : public QAbstractButton {
public:
    static constexpr QChar separator = QChar(0x1f);

    ExampleChipButton(const QString& heard, const QString& write, QWidget* parent = nullptr);

    const QString& identifier() const { return identifier_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString identifier_;
};

}  // namespace zeduv
