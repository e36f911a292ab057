#pragma once
// A row of an orb popover that rests at an alpha other than 1 after the cascade (a dimmed
// style row rests at 0.45).
namespace zeduv {

class VLOrbPopoverCascading {
public:
    virtual ~VLOrbPopoverCascading() = default;
    virtual double cascadeRestingAlpha() const = 0;
};

}  // namespace zeduv
