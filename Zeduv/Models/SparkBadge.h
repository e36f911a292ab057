#pragma once
// The gradient square with a star at the top of a cloud-key alert.
#include <QWidget>

namespace zeduv {

class KitLabel;

class SparkBadge : public QWidget {
public:
    static constexpr int side = 54;
    explicit SparkBadge(QWidget* parent = nullptr);
    KitLabel* star() const { return star_; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KitLabel* star_;
};

}  // namespace zeduv
