#pragma once
// The resource self test run by ZEDUV_SELFTEST: every resource the application needs must
// resolve in the bundle, and localisation must answer.
#include "Zeduv/Foundation/ResourceBundle.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeduv::AppResources {

// The resources checked, in order: (name, extension).
const std::vector<std::pair<std::string, std::string>>& selfTestTable();

// Prints its findings, one line each, through `print` and returns the verdict.
// `translate` looks a key up (L in the application).
bool runSelfTest(const std::optional<ResourceBundle>& bundle, const std::function<std::string(const std::string&)>& translate,
                 const std::function<void(const std::string&)>& print);
// The process's bundle, L and standard output.
bool runSelfTest();

}  // namespace zeduv::AppResources
