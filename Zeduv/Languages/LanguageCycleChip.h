#pragma once
// One numbered chip of the language cycle strip: an optional grip, the cycle number, the
// language's name and a "✕". A click near the "✕" removes the language, any other click
// activates it; pressing and moving drags the chip (the strip places it). The highlighted
// (starting) chip is filled in the accent.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Languages/LanguageAccessibility.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class KitTimer;

class LanguageCycleChip : public QWidget, public AccessibleControl {
public:
    static constexpr int chipHeight = 26;

    LanguageCycleChip(std::string code, QString name, int number, bool isFirst, bool showsHandle,
                      QWidget* parent = nullptr);
    ~LanguageCycleChip() override;

    const std::string& code() const { return code_; }
    const QString& name() const { return name_; }
    std::function<void()> onRemove;
    std::function<void()> onActivate;
    // Set by the strip: a press that moved became a drag.
    std::function<void()> onDragBegan;
    std::function<void(QPointF translation)> onDragChanged;
    std::function<void()> onDragEnded;

    int number() const { return number_; }
    void setNumber(int number) { number_ = number; }
    bool isFirst() const { return isFirst_; }
    void setFirst(bool first) { isFirst_ = first; }
    bool showsHandle() const { return showsHandle_; }
    // Brings the colours, the number and the spoken label in line with the state.
    void apply();
    // The number lights up briefly (nothing under Reduce Motion).
    void flashNumber();
    // The chip's current rendering, or a null pixmap.
    QPixmap snapshot();

    QString accessibilityText() const;
    // The "✕" in chip coordinates; clicks within 4 pt of it remove.
    QRectF removeRect() const;
    QSize sizeHint() const override;

    // What the paint code draws.
    QColor fillColor() const;
    QColor nameColor() const;
    QColor numberColor() const { return numberColor_; }
    QColor removeColor() const;
    KeyedAnimations& animations() { return animations_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override { return accessibilityText(); }
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Parts {
        QRectF handle, number, name, remove;
    };
    Parts parts() const;
    QColor restingNumberColor() const;
    QFont nameFont() const;

    std::string code_;
    QString name_;
    int number_;
    bool isFirst_;
    bool showsHandle_;
    QColor numberColor_;
    std::optional<QPointF> pressGlobal_;
    bool dragging_ = false;
    KeyedAnimations animations_;
    std::shared_ptr<KitTimer> flashTimer_;
};

}  // namespace zeduv
