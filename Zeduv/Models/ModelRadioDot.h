#pragma once
// The tier dot of a model card: an accent disc with a tick (active), an info ring around an
// inner info dot (fallback) or a tertiary ring (idle). Repaints in the current appearance.
#include "Zeduv/Models/ModelCardState.h"

#include <QWidget>

namespace zeduv {

class ModelRadioDot : public QWidget {
public:
    explicit ModelRadioDot(QWidget* parent = nullptr);
    ModelRowTier tier = ModelRowTier::idle;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zeduv
