#pragma once
// A settings pane that wants to know when it is about to be shown (after its services were
// handed to it and its view was built, before it is swapped into the window). The settings
// window calls it every time the pane's section is shown.
namespace zeduv {

class SettingsPaneAppearing {
public:
    virtual ~SettingsPaneAppearing() = default;
    virtual void viewWillAppear() = 0;
};

}  // namespace zeduv
