#pragma once
// The one-pixel line between the rows of a card, starting `leadingInset` in.
#include <QWidget>

namespace zeduv {

class ChromaSeparator : public QWidget {
public:
    explicit ChromaSeparator(double leadingInset = 0, QWidget* parent = nullptr);
    double leadingInset() const { return inset_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double inset_;
};

}  // namespace zeduv
