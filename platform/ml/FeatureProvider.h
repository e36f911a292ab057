#pragma once
// Named values passed into and out of a model prediction.
#include "platform/ml/MultiArray.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::ml {

// One named value: a multi-array, an integer, a double or a text.
class FeatureValue {
public:
    FeatureValue(MultiArray array) : value_(std::move(array)) {}
    FeatureValue(std::int64_t number) : value_(number) {}
    FeatureValue(double number) : value_(number) {}
    FeatureValue(std::string text) : value_(std::move(text)) {}

    // The array, when this value is one.
    const MultiArray* multiArrayValue() const { return std::get_if<MultiArray>(&value_); }
    const std::int64_t* int64Value() const { return std::get_if<std::int64_t>(&value_); }
    const double* doubleValue() const { return std::get_if<double>(&value_); }
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }

private:
    std::variant<MultiArray, std::int64_t, double, std::string> value_;
};

class FeatureProvider {
public:
    virtual ~FeatureProvider() = default;
    virtual std::vector<std::string> featureNames() const = 0;
    virtual std::optional<FeatureValue> featureValue(const std::string& name) const = 0;
    // The named multi-array, when the feature exists and is one.
    std::optional<MultiArray> multiArray(const std::string& name) const;
};

// A provider over a map of values (names listed in sorted order).
class DictionaryFeatureProvider : public FeatureProvider {
public:
    DictionaryFeatureProvider() = default;
    explicit DictionaryFeatureProvider(std::map<std::string, FeatureValue> values) : values_(std::move(values)) {}
    void set(const std::string& name, FeatureValue value) { values_.insert_or_assign(name, std::move(value)); }
    std::vector<std::string> featureNames() const override;
    std::optional<FeatureValue> featureValue(const std::string& name) const override;

private:
    std::map<std::string, FeatureValue> values_;
};

}  // namespace platform::ml
