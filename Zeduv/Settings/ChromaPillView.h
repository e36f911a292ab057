#pragma once
// The rounded field behind a percentage of the Recording pane: #241f4a (dark) / #efe4ff
// (light), corners of 8.
#include "Zeduv/Interface/ChromaFillView.h"

namespace zeduv {

class ChromaPillView : public ChromaFillView {
public:
    using ChromaFillView::ChromaFillView;
    const DynamicColor& fill() const override;
    double corner() const override { return 8; }
};

}  // namespace zeduv
