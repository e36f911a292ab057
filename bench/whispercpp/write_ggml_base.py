#!/usr/bin/python3
"""Writes a random-weight Whisper base model in whisper.cpp's ggml file format.

Usage: write_ggml_base.py ASSETS_DIR OUTPUT_FILE

ASSETS_DIR holds mel_filters.npz and multilingual.tiktoken (the OpenAI Whisper assets of
../shared/data/openai-whisper-assets). The layout follows whisper.cpp's own converter:
header, mel filters, vocabulary, then each tensor with its dimensions reversed; matrices in
binary16, vectors, convolution biases and position embeddings in float32. The weights are
random (normal, scale 0.02): the timings do not depend on them.
"""
import base64
import struct
import sys

import numpy as np

N_VOCAB, N_AUDIO_CTX, N_STATE, N_HEAD, N_LAYER, N_TEXT_CTX, N_MELS, N_FFN = 51865, 1500, 512, 8, 6, 448, 80, 2048


def tensors():
    d, f = N_STATE, N_FFN
    yield "encoder.conv1.weight", (d, N_MELS, 3)
    yield "encoder.conv1.bias", (d, 1)
    yield "encoder.conv2.weight", (d, d, 3)
    yield "encoder.conv2.bias", (d, 1)
    yield "encoder.positional_embedding", (N_AUDIO_CTX, d)

    def attention(prefix):
        yield prefix + ".query.weight", (d, d)
        yield prefix + ".query.bias", (d,)
        yield prefix + ".key.weight", (d, d)
        yield prefix + ".value.weight", (d, d)
        yield prefix + ".value.bias", (d,)
        yield prefix + ".out.weight", (d, d)
        yield prefix + ".out.bias", (d,)

    def norm(prefix):
        yield prefix + ".weight", (d,)
        yield prefix + ".bias", (d,)

    def mlp(prefix):
        yield prefix + ".mlp.0.weight", (f, d)
        yield prefix + ".mlp.0.bias", (f,)
        yield prefix + ".mlp.2.weight", (d, f)
        yield prefix + ".mlp.2.bias", (d,)
        yield from norm(prefix + ".mlp_ln")

    for i in range(N_LAYER):
        p = f"encoder.blocks.{i}"
        yield from attention(p + ".attn")
        yield from norm(p + ".attn_ln")
        yield from mlp(p)
    yield from norm("encoder.ln_post")
    yield "decoder.token_embedding.weight", (N_VOCAB, d)
    yield "decoder.positional_embedding", (N_TEXT_CTX, d)
    for i in range(N_LAYER):
        p = f"decoder.blocks.{i}"
        yield from attention(p + ".attn")
        yield from norm(p + ".attn_ln")
        yield from attention(p + ".cross_attn")
        yield from norm(p + ".cross_attn_ln")
        yield from mlp(p)
    yield from norm("decoder.ln")


def main():
    assets, out = sys.argv[1], sys.argv[2]
    filters = np.load(assets + "/mel_filters.npz")[f"mel_{N_MELS}"].astype(np.float32)
    with open(assets + "/multilingual.tiktoken", "rb") as f:
        vocab = [base64.b64decode(line.split()[0]) for line in f.read().splitlines() if line]
    rng = np.random.default_rng(7)
    with open(out, "wb") as fout:
        fout.write(struct.pack("i", 0x67676D6C))
        for v in (N_VOCAB, N_AUDIO_CTX, N_STATE, N_HEAD, N_LAYER, N_TEXT_CTX, N_STATE, N_HEAD, N_LAYER, N_MELS, 1):
            fout.write(struct.pack("i", v))
        fout.write(struct.pack("ii", *filters.shape))
        fout.write(filters.tobytes())
        fout.write(struct.pack("i", len(vocab)))
        for token in vocab:
            fout.write(struct.pack("i", len(token)))
            fout.write(token)
        for name, shape in tensors():
            data = rng.standard_normal(shape, dtype=np.float32) * 0.02
            if name.endswith("ln.weight") or name.endswith("_ln.weight") or name.endswith("ln_post.weight"):
                data = np.ones(shape, dtype=np.float32)
            half = len(shape) >= 2 and not name.endswith("conv1.bias") and not name.endswith("conv2.bias") and \
                "positional_embedding" not in name
            if half:
                data = data.astype(np.float16)
            encoded = name.encode()
            fout.write(struct.pack("iii", len(shape), len(encoded), 1 if half else 0))
            for dim in reversed(shape):
                fout.write(struct.pack("i", dim))
            fout.write(encoded)
            fout.write(data.tobytes())


if __name__ == "__main__":
    main()
