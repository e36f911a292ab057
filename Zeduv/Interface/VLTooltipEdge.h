#pragma once
// The side of its owner a tooltip prefers.
namespace zeduv {
enum class VLTooltipEdge { below, above };
}  // namespace zeduv
