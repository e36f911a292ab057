#pragma once
// A kit label that wraps and takes the height its lines need at the width a layout gives it.
#include "Zeduv/Interface/KitLabel.h"

#include <QSizePolicy>

namespace zeduv {

inline KitLabel* wrapping(KitLabel* label) {
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

}  // namespace zeduv
