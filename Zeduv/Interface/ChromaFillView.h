#pragma once
// A view filled with one colour token and rounded corners; the base of the pane surface,
// the sidebar surface and the cards of settings rows. Subclasses override fill() and
// corner(); the colour is resolved at each paint, so it follows the appearance.
#include "Zeduv/Interface/DynamicColor.h"

#include <QWidget>

namespace zeduv {

// Which corners of a rectangle are rounded (a mask of the four).
using RowCorners = unsigned;
namespace RowCorner {
constexpr RowCorners topLeft = 1, topRight = 2, bottomLeft = 4, bottomRight = 8;
constexpr RowCorners top = topLeft | topRight, bottom = bottomLeft | bottomRight, all = top | bottom;
}  // namespace RowCorner

class ChromaFillView : public QWidget {
public:
    explicit ChromaFillView(QWidget* parent = nullptr);

    virtual const DynamicColor& fill() const;
    virtual double corner() const { return 0; }

protected:
    // The corners that take corner(): all four unless a subclass narrows them.
    virtual RowCorners roundedCorners() const;
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zeduv
