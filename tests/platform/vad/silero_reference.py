#!/usr/bin/python3
"""Independent numpy forward pass of the 16 kHz Silero VAD v5 network.

Reads the weights from the ONNX file with the onnx package, runs a 16-bit mono WAV file
through the network in 512-sample chunks (64 samples of context from the previous chunk,
LSTM state carried over, the last chunk padded with zeros) in float64, and prints one
speech probability per chunk, one per line.

usage: silero_reference.py MODEL.onnx AUDIO.wav
"""
import sys
import wave

import numpy as np
import onnx
from onnx import numpy_helper


def weights(path):
    model = onnx.load(path)
    found = {}

    def walk(graph):
        for t in graph.initializer:
            found[t.name] = numpy_helper.to_array(t)
        for node in graph.node:
            for attr in node.attribute:
                if node.op_type == "Constant" and attr.name == "value" and attr.t.name:
                    found[attr.t.name] = numpy_helper.to_array(attr.t)
                if attr.type == onnx.AttributeProto.GRAPH:
                    walk(attr.g)

    # The 16 kHz branch is the then-branch of the sample-rate test; walk it first so its
    # tensors win over the 8 kHz branch's tensors of the same name.
    for node in model.graph.node:
        if node.op_type == "If":
            for attr in node.attribute:
                if attr.name == "then_branch":
                    walk(attr.g)
    return {k: v.astype(np.float64) for k, v in found.items()}


def conv1d(x, w, b, stride, pad):
    """x: [cin, t], w: [cout, cin, k] -> [cout, tout]."""
    cin, t = x.shape
    cout, _, k = w.shape
    xp = np.pad(x, ((0, 0), (pad, pad)))
    tout = (t + 2 * pad - k) // stride + 1
    cols = np.stack([xp[:, i * stride:i * stride + k].reshape(-1) for i in range(tout)], axis=1)
    y = w.reshape(cout, -1) @ cols
    return y if b is None else y + b[:, None]


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def run(w, samples):
    basis = w["stft.forward_basis_buffer"]
    enc = [(w["encoder.%d.reparam_conv.weight" % i], w["encoder.%d.reparam_conv.bias" % i]) for i in range(4)]
    strides = [1, 2, 2, 1]
    wih, whh = w["decoder.rnn.weight_ih"], w["decoder.rnn.weight_hh"]
    bih, bhh = w["decoder.rnn.bias_ih"], w["decoder.rnn.bias_hh"]
    wout, bout = w["decoder.decoder.2.weight"].reshape(-1), w["decoder.decoder.2.bias"][0]

    h = np.zeros(128)
    c = np.zeros(128)
    context = np.zeros(64)
    n = len(samples)
    padded = np.concatenate([samples, np.zeros((-n) % 512)])
    out = []
    for start in range(0, len(padded), 512):
        chunk = padded[start:start + 512]
        x = np.concatenate([context, chunk])
        context = chunk[-64:]
        x = np.pad(x, (0, 64), mode="reflect")
        spec = conv1d(x[None, :], basis, None, 128, 0)
        mag = np.sqrt(spec[:129] ** 2 + spec[129:] ** 2)
        y = mag
        for (wk, bk), s in zip(enc, strides):
            y = np.maximum(conv1d(y, wk, bk, s, 1), 0.0)
        v = y[:, 0]
        g = wih @ v + bih + whh @ h + bhh
        i, f, gg, o = g[:128], g[128:256], g[256:384], g[384:]
        c = sigmoid(f) * c + sigmoid(i) * np.tanh(gg)
        h = sigmoid(o) * np.tanh(c)
        out.append(sigmoid(wout @ np.maximum(h, 0.0) + bout))
    return out


def read_wav(path):
    with wave.open(path, "rb") as f:
        assert f.getnchannels() == 1 and f.getsampwidth() == 2 and f.getframerate() == 16000
        data = np.frombuffer(f.readframes(f.getnframes()), dtype="<i2")
    return data.astype(np.float64) / 32768.0


def main():
    w = weights(sys.argv[1])
    for p in run(w, read_wav(sys.argv[2])):
        print("%.9f" % p)


if __name__ == "__main__":
    main()
