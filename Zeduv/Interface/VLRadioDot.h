#pragma once
// The round selection mark of a choice row: an empty ring when not chosen, an accent disc
// with a check mark when chosen, or, with a badge number, the number on a rounded square.
// The owner sets the fields and calls update().
#include <QWidget>

#include <optional>

namespace zeduv {

class VLRadioDot : public QWidget {
    Q_OBJECT
public:
    explicit VLRadioDot(QWidget* parent = nullptr);

    bool selected = false;
    bool hovering = false;
    std::optional<int> badgeNumber;

    // What the paint code draws.
    double cornerRadius() const;
    QColor fillColor() const;    // transparent when not chosen
    QColor borderColor() const;  // of the ring when not chosen
    QString badgeText() const;   // empty without a badge or when not chosen

    QSize sizeHint() const override { return {15, 15}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zeduv
