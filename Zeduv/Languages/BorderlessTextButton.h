#pragma once
// A borderless button that is only its title, in a font and colour of its own (the "Got it"
// of the strip's notice, the two actions of a language row). A click calls onClick.
#include "Zeduv/Interface/DynamicColor.h"

#include <QAbstractButton>

#include <functional>

namespace zeduv {

class BorderlessTextButton : public QAbstractButton {
public:
    BorderlessTextButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    // A title colour of its own for each appearance.
    BorderlessTextButton(const QString& title, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

    std::function<void()> onClick;
    QColor color() const { return color_.resolve(this); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DynamicColor color_;
};

}  // namespace zeduv
