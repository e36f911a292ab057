#pragma once
// The info-coloured strip on the leading edge of a fallback model card.
#include <QWidget>

namespace zeduv {

class FallbackAccentBar : public QWidget {
public:
    explicit FallbackAccentBar(QWidget* parent = nullptr) : QWidget(parent) {}
    // The corner radius of the card it sits in.
    double clipRadius = 0;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zeduv
