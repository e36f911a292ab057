/*
 * Makes the engine pane, and on inject casts the base pane to it, hands over the local service,
 * the cloud state (null when no getter is set) and the three model callbacks, then rebuilds the
 * cloud card and the model list.
 */
#include "Zeduv/Models/ModelPaneBinding.h"

#include "Zeduv/Models/ModelSettingsViewController.h"

namespace zeduv {

SettingsPaneBinding modelPaneBinding() {
    SettingsPaneBinding binding;
    binding.make = [] { return std::make_unique<ModelSettingsViewController>(); };
    binding.inject = [](ChromaPaneViewController& base, const SettingsServices& services) {
        auto& pane = static_cast<ModelSettingsViewController&>(base);
        pane.setTranscriptionService(services.transcriptionService);
        pane.setCloudAvailability(services.cloudAvailabilityRef ? services.cloudAvailabilityRef() : nullptr);
        pane.onModelSelect = services.onModelSelect;
        pane.onModelDelete = services.onModelDelete;
        pane.onModelCancel = services.onModelCancel;
        pane.rebuildCloudCard();
        pane.rebuildModelList();
    };
    return binding;
}

}  // namespace zeduv
