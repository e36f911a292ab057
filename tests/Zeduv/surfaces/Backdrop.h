#pragma once
// A plain window surface for renders: paints a colour token behind its children.
#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QWidget>

namespace surfacestest {

class Backdrop : public QWidget {
public:
    explicit Backdrop(const zeduv::DynamicColor& color = zeduv::VLColor::surface1()) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_.resolve(this));
    }

private:
    const zeduv::DynamicColor& color_;
};

}  // namespace surfacestest
