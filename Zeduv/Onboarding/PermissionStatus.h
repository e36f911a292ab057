#pragma once
// The state of one permission. A view that has not read a state yet holds none
// (std::optional<PermissionStatus> empty), which is distinct from all three.
namespace zeduv {

enum class PermissionStatus { notDetermined, granted, denied };

}  // namespace zeduv
