#pragma once
// The foundation module's model-hub client over our hub client: listings, snapshots with
// progress and the local repository folder, with the hub's errors passed on as they are
// (ModelError holding the platform::hub::HubError).
#include "OstrelCore/HubClient.h"
#include "platform/hub/HubApi.h"

namespace murova {

class HubApiClient : public ostrelcore::HubClient {
public:
    explicit HubApiClient(const Options& options);

    platform::core::Expected<std::vector<std::string>, ostrelcore::ModelError> getFilenames(
        const std::string& repo, const std::vector<std::string>& globs, const std::string& revision) override;
    platform::core::Expected<std::filesystem::path, ostrelcore::ModelError> snapshot(
        const std::string& repo, const std::vector<std::string>& globs, const std::string& revision,
        const ostrelcore::TransferProgressHandler& progress) override;
    std::filesystem::path localRepoLocation(const std::string& repo) const override;

    const platform::hub::HubApi& hub() const { return hub_; }

private:
    platform::hub::HubApi hub_;
};

// The factory a ModelDownloader uses when its creator has no other: a HubApiClient per
// operation. An empty endpoint means the hub's default.
ostrelcore::HubClientFactory defaultHubClientFactory();

}  // namespace murova
