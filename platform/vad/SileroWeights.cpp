/*
 * Reads an ONNX protobuf file and gathers every named float tensor, first from the 16 kHz subgraph
 * and then from the top-level graph. It then looks up each tensor the network needs by name,
 * converts it to a WeightTensor and checks its shape exactly. Each error carries a SileroLoadError
 * value as its integer code, and the first failure stops the load.
 */
#include "platform/vad/SileroWeights.h"

#include "onnx/onnx_pb.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace platform::vad {
namespace {

using core::Error;
using core::unexpected;

Error makeError(SileroLoadError kind, std::string message) {
    return Error{static_cast<int>(kind), std::move(message)};
}

// e.g. {258, 1, 256} becomes "[258,1,256]".
std::string shapeText(const std::vector<long long>& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? "," : "") + std::to_string(shape[i]);
    return s + "]";
}

// Float tensors by name, from Constant nodes and initializers of a graph and its subgraphs.
void collect(const onnx::GraphProto& graph, std::map<std::string, const onnx::TensorProto*>& out) {
    // emplace never replaces an existing name, so the graph collected first wins on duplicates.
    for (const auto& t : graph.initializer())
        if (!t.name().empty()) out.emplace(t.name(), &t);
    for (const auto& node : graph.node()) {
        for (const auto& attr : node.attribute()) {
            // Only Constant nodes with a named tensor "value" attribute are taken; other constants
            // are ignored.
            if (node.op_type() == "Constant" && attr.name() == "value" && attr.has_t() && !attr.t().name().empty())
                out.emplace(attr.t().name(), &attr.t());
        }
    }
}

// The 16 kHz branch: the then-branch of the If node whose condition is sr == 16000.
const onnx::GraphProto* sixteenKilohertzBranch(const onnx::GraphProto& graph) {
    // Takes the then-branch of the first If node that has one; the condition itself is not
    // examined.
    for (const auto& node : graph.node()) {
        if (node.op_type() != "If") continue;
        for (const auto& attr : node.attribute())
            if (attr.name() == "then_branch" && attr.has_g()) return &attr.g();
    }
    return nullptr;
}

core::Expected<WeightTensor, Error> convert(const onnx::TensorProto& t, const std::string& name) {
    WeightTensor w;
    // Element count is the product of the dims; e.g. [258, 1, 256] gives 66048.
    long long count = 1;
    for (auto d : t.dims()) {
        w.shape.push_back(d);
        count *= d;
    }
    // The shape is recorded before the type check, but on failure only the error is returned.
    if (t.data_type() != onnx::TensorProto::FLOAT)
        return unexpected(makeError(SileroLoadError::badShape, name + ": not a float tensor"));
    if (t.has_raw_data()) {
        const std::string& raw = t.raw_data();
        // Raw data must be exactly count × 4 bytes; any other length is rejected, not truncated.
        if (raw.size() != static_cast<std::size_t>(count) * sizeof(float))
            return unexpected(makeError(SileroLoadError::badShape, name + ": data does not match its shape"));
        w.values.resize(static_cast<std::size_t>(count));
        std::memcpy(w.values.data(), raw.data(), raw.size());  // little-endian, as ONNX stores it
    } else {
        // Without raw data, the values come from the repeated float field, whose length must equal
        // the count.
        if (t.float_data_size() != count)
            return unexpected(makeError(SileroLoadError::badShape, name + ": data does not match its shape"));
        w.values.assign(t.float_data().begin(), t.float_data().end());
    }
    return w;
}

}  // namespace

core::Expected<SileroWeights, Error> loadSileroWeights(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An open failure and an unparsable file both report unreadable, with different messages.
    if (!in) return unexpected(makeError(SileroLoadError::unreadable, "cannot open " + file.string()));
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    onnx::ModelProto model;
    // An empty file is rejected before parsing.
    if (bytes.empty() || !model.ParseFromString(bytes))
        return unexpected(makeError(SileroLoadError::unreadable, file.string() + " is not an ONNX model"));

    std::map<std::string, const onnx::TensorProto*> tensors;
    // The branch is collected first, so its tensors take precedence over same-named top-level
    // ones.
    if (const auto* branch = sixteenKilohertzBranch(model.graph())) collect(*branch, tensors);
    collect(model.graph(), tensors);

    SileroWeights w;
    struct Wanted {
        const char* name;
        WeightTensor* target;
        std::vector<long long> shape;
    };
    // Each entry names a tensor, where it goes and the exact shape required.
    const std::vector<Wanted> wanted = {
        {"stft.forward_basis_buffer", &w.stftBasis, {258, 1, 256}},
        {"encoder.0.reparam_conv.weight", &w.encoderWeight[0], {128, 129, 3}},
        {"encoder.0.reparam_conv.bias", &w.encoderBias[0], {128}},
        {"encoder.1.reparam_conv.weight", &w.encoderWeight[1], {64, 128, 3}},
        {"encoder.1.reparam_conv.bias", &w.encoderBias[1], {64}},
        {"encoder.2.reparam_conv.weight", &w.encoderWeight[2], {64, 64, 3}},
        {"encoder.2.reparam_conv.bias", &w.encoderBias[2], {64}},
        {"encoder.3.reparam_conv.weight", &w.encoderWeight[3], {128, 64, 3}},
        {"encoder.3.reparam_conv.bias", &w.encoderBias[3], {128}},
        {"decoder.rnn.weight_ih", &w.lstmWeightIh, {512, 128}},
        {"decoder.rnn.weight_hh", &w.lstmWeightHh, {512, 128}},
        {"decoder.rnn.bias_ih", &w.lstmBiasIh, {512}},
        {"decoder.rnn.bias_hh", &w.lstmBiasHh, {512}},
        {"decoder.decoder.2.weight", &w.outputWeight, {1, 128, 1}},
        {"decoder.decoder.2.bias", &w.outputBias, {1}},
    };
    for (const auto& want : wanted) {
        auto it = tensors.find(want.name);
        if (it == tensors.end())
            return unexpected(makeError(SileroLoadError::missingWeight, file.string() + " has no tensor " + want.name));
        auto tensor = convert(*it->second, want.name);
        if (!tensor) return unexpected(tensor.error());
        // The comparison is exact and ordered, so e.g. a [128, 512] tensor fails where [512, 128]
        // is expected.
        if (tensor->shape != want.shape)
            return unexpected(makeError(SileroLoadError::badShape, std::string(want.name) + " has shape " +
                                                                       shapeText(tensor->shape) + ", expected " +
                                                                       shapeText(want.shape)));
        *want.target = std::move(tensor).value();
    }
    return w;
}

}  // namespace platform::vad
