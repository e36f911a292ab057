#pragma once
// Which engine produced a transcript: the local engine under the local choice, the local
// engine under the cloud choice (too long for the cloud, won the race, or both failed),
// or the cloud engine.
#include <string>

namespace kit {

class EngineAttribution {
public:
    enum class Kind { local, cloudFailedLocal, cloud };

    static EngineAttribution local(std::string model) { return {Kind::local, std::move(model)}; }
    static EngineAttribution cloudFailedLocal(std::string model) { return {Kind::cloudFailedLocal, std::move(model)}; }
    static EngineAttribution cloud() { return {Kind::cloud, {}}; }

    Kind kind() const { return kind_; }
    // The local model's display name; empty for the cloud case.
    const std::string& model() const { return model_; }

    // "local:<model>", "cloudFailedLocal:<model>" or "cloud" (the timing log's form).
    std::string logName() const;
    // True for the cloud case only.
    bool didUseCloud() const { return kind_ == Kind::cloud; }

    friend bool operator==(const EngineAttribution&, const EngineAttribution&) = default;

private:
    EngineAttribution(Kind kind, std::string model) : kind_(kind), model_(std::move(model)) {}
    Kind kind_;
    std::string model_;
};

}  // namespace kit
