/*
 * Formats an engine attribution as the name the timing log records.
 */
#include "kit/EngineAttribution.h"

namespace kit {

std::string EngineAttribution::logName() const {
    switch (kind_) {
    case Kind::local: return "local:" + model_;
    case Kind::cloudFailedLocal: return "cloudFailedLocal:" + model_;
    case Kind::cloud: break;
    }
    return "cloud";
}

}  // namespace kit
