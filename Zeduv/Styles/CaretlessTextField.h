#pragma once
// The emoji tile's invisible input: a one-line field that receives typed text while the tile
// has the focus and draws nothing, so neither text nor caret ever shows.
#include <QLineEdit>

namespace zeduv {

class CaretlessTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit CaretlessTextField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace zeduv
