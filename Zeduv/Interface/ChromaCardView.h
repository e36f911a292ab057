#pragma once
// A card of settings rows: surface3, corners of 14; its rows are clipped to the rounding.
#include "Zeduv/Interface/ChromaFillView.h"
#include "Zeduv/Interface/VLColor.h"

namespace zeduv {

class ChromaCardView : public ChromaFillView {
public:
    using ChromaFillView::ChromaFillView;
    const DynamicColor& fill() const override { return VLColor::surface3(); }
    double corner() const override { return 14; }
};

}  // namespace zeduv
