#pragma once
// The root surface of a settings pane: surface2, only the top-left corner rounded (18).
// A click on its empty background ends any text editing in the window.
#include "Zeduv/Interface/ChromaFillView.h"

namespace zeduv {

class ChromaSurfaceView : public ChromaFillView {
public:
    using ChromaFillView::ChromaFillView;
    double corner() const override { return 18; }

protected:
    RowCorners roundedCorners() const override { return RowCorner::topLeft; }
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace zeduv
