#pragma once
// A small rounded pill with an editable number, a unit and two tiny triangle buttons that
// step the number by a fixed increment onto its grid. Return commits typed text: a finite
// decimal number is clamped and taken, anything else puts the shown value back. A user's
// change calls onChange; values set from code call nothing.
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>

namespace zeduv {

class KitLabel;

class VLStepperPill : public QWidget {
    Q_OBJECT
public:
    // One of the two triangles; a press steps at once (holding does not repeat).
    class ArrowButton : public QWidget {
    public:
        enum class Direction { up, down };
        explicit ArrowButton(Direction direction, QWidget* parent = nullptr);

        std::function<void()> onClick;
        Direction direction() const { return direction_; }
        bool isHovering() const { return hovering_; }
        QColor fillColor() const;

    protected:
        void paintEvent(QPaintEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;

    private:
        Direction direction_;
        bool hovering_ = false;
    };

    VLStepperPill(double value, const QString& unit, QWidget* parent = nullptr);

    double minValue = 0;
    double maxValue = 2;
    double increment = 0.1;
    std::function<QString(double)> format;
    std::function<void(double)> onChange;

    double value() const { return value_; }
    // Clamps to minValue...maxValue and shows format(value); calls nothing.
    void setValue(double value);

    QLineEdit* field() const { return field_; }
    KitLabel* unitLabel() const { return unit_; }
    ArrowButton* upButton() const { return up_; }
    ArrowButton* downButton() const { return down_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(bool up);
    void apply(double x);
    void fieldCommitted();
    void showValue();
    double unitWidth() const;
    void layoutContents();

    double value_;
    QLineEdit* field_;
    KitLabel* unit_;
    ArrowButton* up_;
    ArrowButton* down_;
};

}  // namespace zeduv
