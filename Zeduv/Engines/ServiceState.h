#pragma once
// The local transcription service's state: a model loading (with the download's progress
// while one runs), the last load's failure, nothing loaded yet (or the last load was
// cancelled), or a usable model.
#include <optional>
#include <string>

namespace zeduv {

class ServiceState {
public:
    enum class Kind { loading, error, idle, ready };

    static ServiceState loading(std::string model, std::optional<double> progress = std::nullopt) {
        return ServiceState(Kind::loading, std::move(model), progress, {});
    }
    static ServiceState error(std::string message) { return ServiceState(Kind::error, {}, std::nullopt, std::move(message)); }
    static ServiceState idle() { return ServiceState(Kind::idle, {}, std::nullopt, {}); }
    static ServiceState ready() { return ServiceState(Kind::ready, {}, std::nullopt, {}); }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::loading; }
    bool isReady() const { return kind_ == Kind::ready; }
    // loading: the model's name.
    const std::string& model() const { return model_; }
    // loading: the fraction (0.0 to 1.0) of a download in progress; none while loading from disk.
    const std::optional<double>& progress() const { return progress_; }
    // error: the failure's description.
    const std::string& message() const { return message_; }

    // For logs and test failures: "loading(base, 0.25)", "error(...)", "idle", "ready".
    std::string description() const;

    friend bool operator==(const ServiceState&, const ServiceState&) = default;

private:
    ServiceState(Kind kind, std::string model, std::optional<double> progress, std::string message)
        : kind_(kind), model_(std::move(model)), progress_(progress), message_(std::move(message)) {}

    Kind kind_;
    std::string model_;
    std::optional<double> progress_;
    std::string message_;
};

}  // namespace zeduv
