#pragma once
// A card of the status menu panel: #211d45 at 0.97 with a 1-pixel #a76cff border at 0.2,
// corners of 16; its rows stack 8 inside it. Its soft shadow is painted by the panel behind it.
#include <QColor>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace zeduv {

class ChromaMenuCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 16;

    explicit ChromaMenuCard(QWidget* parent = nullptr);

    QColor fillColor() const { return fill_; }
    QColor borderColor() const { return border_; }
    void setFillColor(const QColor& color);
    void setBorderColor(const QColor& color);

    QVBoxLayout* stack() const { return stack_; }
    // The height its rows need, pads included.
    int fittingHeight() const;

    // The card's opacity while it fades (1 = drawn as is).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    QVBoxLayout* stack_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    double opacity_ = 1;
};

}  // namespace zeduv
