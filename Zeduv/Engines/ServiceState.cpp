/*
 * Renders a state as short text for logs and test output, naming the model and, when known, the
 * download fraction while loading.
 */
#include "Zeduv/Engines/ServiceState.h"

#include <cstdio>

namespace zeduv {

std::string ServiceState::description() const {
    switch (kind_) {
        case Kind::loading: {
            if (!progress_) return "loading(" + model_ + ", none)";
            char fraction[32];
            // %g drops trailing zeros: 0.25 prints as 0.25 and 1.0 as 1.
            std::snprintf(fraction, sizeof fraction, "%g", *progress_);
            return "loading(" + model_ + ", " + fraction + ")";
        }
        case Kind::error:
            return "error(" + message_ + ")";
        case Kind::idle:
            return "idle";
        case Kind::ready:
            return "ready";
    }
    return "idle";
}

}  // namespace zeduv
