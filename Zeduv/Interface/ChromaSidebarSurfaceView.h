#pragma once
// The background of the settings sidebar: surface1, square.
#include "Zeduv/Interface/ChromaFillView.h"
#include "Zeduv/Interface/VLColor.h"

namespace zeduv {

class ChromaSidebarSurfaceView : public ChromaFillView {
public:
    using ChromaFillView::ChromaFillView;
    const DynamicColor& fill() const override { return VLColor::surface1(); }
};

}  // namespace zeduv
