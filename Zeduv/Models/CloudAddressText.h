#pragma once
// What the user reads when the setting "cloudAPIBaseURL" cannot be used: which setting, why,
// and that dictations run on the local model meanwhile.
#include "kit/CloudAddressProblem.h"

#include <QString>

namespace zeduv::CloudAddressText {

QString message(kit::CloudAddressProblem problem);

}  // namespace zeduv::CloudAddressText
