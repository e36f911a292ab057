/*
 * Picks the text shown for a model error: the service's own failures fill a localised template
 * with detail, while cancellation, download and load failures show detail unchanged.
 */
#include "Zeduv/Engines/LocalModelError.h"

#include "Zeduv/Foundation/L.h"

namespace zeduv {

std::string LocalModelError::localizedDescription() const {
    switch (kind) {
        case Kind::invalidModelName:
            return formatText(L("model.error.invalidName"), {detail});
        case Kind::noModelsFolder:
            return formatText(L("model.error.noModelsFolder"), {detail});
        case Kind::deleteFailed:
            return formatText(L("model.error.deleteFailed"), {detail});
        case Kind::cancelled:
        case Kind::downloadFailed:
        case Kind::loadFailed:
            return detail;
    }
    return detail;
}

}  // namespace zeduv
