#!/usr/bin/python3
"""Independent numpy forward pass of a Whisper checkpoint, for the runtime's tests.

Usage: whisper_reference.py MODEL_DIR WORK_DIR

MODEL_DIR holds config.json, generation_config.json and model.safetensors.
WORK_DIR holds the inputs the test wrote and receives the reference outputs:
  audio.f32      480000 float32 samples          -> mel.f32      [mels, 3000]
  mel_in.f32     [mels, 3000] (the runtime's mel) -> encoder.f32  [1500, d]
  encoder_in.f32 [1500, d] (the runtime's output), tokens.i32
                                                  -> logits.f32 [n, vocab], alignment.f32 [n, 1500]

The runtime holds some values in binary16; the reference rounds at the same places:
decoder matrix weights and token embeddings, cross-attention keys/values, and cached
self-attention keys/values of earlier positions.
"""
import json
import math
import os
import struct
import sys

import numpy as np


def load_safetensors(path):
    with open(path, "rb") as f:
        n = struct.unpack("<Q", f.read(8))[0]
        header = json.loads(f.read(n))
        data = f.read()
    out = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        a, b = info["data_offsets"]
        dtype = {"F32": np.float32, "F16": np.float16}[info["dtype"]]
        out[name] = np.frombuffer(data[a:b], dtype=dtype).reshape(info["shape"]).astype(np.float64)
    return out


def mel_filters(n_mels, sr=16000, n_fft=400):
    def hz_to_mel(f):
        f = np.asanyarray(f, dtype=np.float64)
        f_sp = 200.0 / 3
        mels = f / f_sp
        min_log_hz = 1000.0
        min_log_mel = min_log_hz / f_sp
        logstep = np.log(6.4) / 27.0
        return np.where(f >= min_log_hz, min_log_mel + np.log(np.maximum(f, 1e-10) / min_log_hz) / logstep, mels)

    def mel_to_hz(m):
        m = np.asanyarray(m, dtype=np.float64)
        f_sp = 200.0 / 3
        freqs = f_sp * m
        min_log_hz = 1000.0
        min_log_mel = min_log_hz / f_sp
        logstep = np.log(6.4) / 27.0
        return np.where(m >= min_log_mel, min_log_hz * np.exp(logstep * (m - min_log_mel)), freqs)

    fftfreqs = np.fft.rfftfreq(n=n_fft, d=1.0 / sr)
    mel_f = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(sr / 2.0), n_mels + 2))
    fdiff = np.diff(mel_f)
    ramps = np.subtract.outer(mel_f, fftfreqs)
    weights = np.zeros((n_mels, len(fftfreqs)))
    for i in range(n_mels):
        lower = -ramps[i] / fdiff[i]
        upper = ramps[i + 2] / fdiff[i + 1]
        weights[i] = np.maximum(0, np.minimum(lower, upper))
    enorm = 2.0 / (mel_f[2 : n_mels + 2] - mel_f[:n_mels])
    return weights * enorm[:, None]


def log_mel(audio, n_mels):
    n_fft, hop = 400, 160
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n_fft) / n_fft)
    padded = np.pad(audio.astype(np.float64), (n_fft // 2, n_fft // 2), mode="reflect")
    frames = 1 + (len(padded) - n_fft) // hop
    idx = np.arange(n_fft)[None, :] + hop * np.arange(frames)[:, None]
    spectrum = np.fft.rfft(padded[idx] * window, axis=1)
    power = (np.abs(spectrum) ** 2)[:-1]  # drop the last frame
    mel = mel_filters(n_mels) @ power.T
    log_spec = np.log10(np.maximum(mel, 1e-10))
    log_spec = np.maximum(log_spec, log_spec.max() - 8.0)
    return (log_spec + 4.0) / 4.0


def half(a):
    return a.astype(np.float16).astype(np.float64)


def layer_norm(x, w, b, eps=1e-5):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + eps) * w + b


def gelu(x):
    erf = np.vectorize(math.erf)
    return 0.5 * x * (1.0 + erf(x / math.sqrt(2.0)))


def softmax(x):
    x = x - x.max(axis=-1, keepdims=True)
    e = np.exp(x)
    return e / e.sum(axis=-1, keepdims=True)


def conv1d(x, w, b, stride):
    # x [C, T], w [O, C, 3], padding 1
    c, t = x.shape
    xp = np.pad(x, ((0, 0), (1, 1)))
    t_out = (t + 2 - 3) // stride + 1
    cols = np.stack([xp[:, k : k + stride * (t_out - 1) + 1 : stride] for k in range(3)], axis=-1)  # [C, T', 3]
    return np.einsum("ctk,ock->ot", cols, w) + b[:, None]


def encoder(W, cfg, mel):
    d, heads = cfg["d_model"], cfg["encoder_attention_heads"]
    hd = d // heads
    x = gelu(conv1d(mel, W["model.encoder.conv1.weight"], W["model.encoder.conv1.bias"], 1))
    x = gelu(conv1d(x, W["model.encoder.conv2.weight"], W["model.encoder.conv2.bias"], 2)).T
    x = x + W["model.encoder.embed_positions.weight"][: x.shape[0]]
    for i in range(cfg["encoder_layers"]):
        p = f"model.encoder.layers.{i}."
        h = layer_norm(x, W[p + "self_attn_layer_norm.weight"], W[p + "self_attn_layer_norm.bias"])
        q = h @ W[p + "self_attn.q_proj.weight"].T + W[p + "self_attn.q_proj.bias"]
        k = h @ W[p + "self_attn.k_proj.weight"].T
        v = h @ W[p + "self_attn.v_proj.weight"].T + W[p + "self_attn.v_proj.bias"]
        out = np.zeros_like(x)
        for hh in range(heads):
            s = slice(hh * hd, (hh + 1) * hd)
            a = softmax(q[:, s] @ k[:, s].T / math.sqrt(hd))
            out[:, s] = a @ v[:, s]
        x = x + out @ W[p + "self_attn.out_proj.weight"].T + W[p + "self_attn.out_proj.bias"]
        h = layer_norm(x, W[p + "final_layer_norm.weight"], W[p + "final_layer_norm.bias"])
        h = gelu(h @ W[p + "fc1.weight"].T + W[p + "fc1.bias"])
        x = x + h @ W[p + "fc2.weight"].T + W[p + "fc2.bias"]
    return layer_norm(x, W["model.encoder.layer_norm.weight"], W["model.encoder.layer_norm.bias"])


def decoder(W, cfg, alignment_heads, enc, tokens):
    """Full forward over all tokens at once (causal attention)."""
    d, heads = cfg["d_model"], cfg["decoder_attention_heads"]
    hd = d // heads
    n = len(tokens)
    emb = half(W["model.decoder.embed_tokens.weight"])
    x = emb[tokens] + W["model.decoder.embed_positions.weight"][:n]
    align = np.zeros((n, enc.shape[0]))
    for i in range(cfg["decoder_layers"]):
        p = f"model.decoder.layers.{i}."
        h = layer_norm(x, W[p + "self_attn_layer_norm.weight"], W[p + "self_attn_layer_norm.bias"])
        q = h @ half(W[p + "self_attn.q_proj.weight"]).T + W[p + "self_attn.q_proj.bias"]
        k = h @ half(W[p + "self_attn.k_proj.weight"]).T
        v = h @ half(W[p + "self_attn.v_proj.weight"]).T + W[p + "self_attn.v_proj.bias"]
        out = np.zeros_like(x)
        for t in range(n):
            # earlier positions come from the binary16 cache, the own position is exact
            kt = np.vstack([half(k[:t]), k[t : t + 1]])
            vt = np.vstack([half(v[:t]), v[t : t + 1]])
            for hh in range(heads):
                s = slice(hh * hd, (hh + 1) * hd)
                a = softmax(kt[:, s] @ q[t, s] / math.sqrt(hd))
                out[t, s] = a @ vt[:, s]
        x = x + out @ half(W[p + "self_attn.out_proj.weight"]).T + W[p + "self_attn.out_proj.bias"]

        h = layer_norm(x, W[p + "encoder_attn_layer_norm.weight"], W[p + "encoder_attn_layer_norm.bias"])
        q = h @ half(W[p + "encoder_attn.q_proj.weight"]).T + W[p + "encoder_attn.q_proj.bias"]
        k = half(enc @ W[p + "encoder_attn.k_proj.weight"].T)
        v = half(enc @ W[p + "encoder_attn.v_proj.weight"].T + W[p + "encoder_attn.v_proj.bias"])
        out = np.zeros_like(x)
        for hh in range(heads):
            s = slice(hh * hd, (hh + 1) * hd)
            a = softmax(q[:, s] @ k[:, s].T / math.sqrt(hd))
            out[:, s] = a @ v[:, s]
            if [i, hh] in alignment_heads:
                align += a
        x = x + out @ half(W[p + "encoder_attn.out_proj.weight"]).T + W[p + "encoder_attn.out_proj.bias"]

        h = layer_norm(x, W[p + "final_layer_norm.weight"], W[p + "final_layer_norm.bias"])
        h = gelu(h @ half(W[p + "fc1.weight"]).T + W[p + "fc1.bias"])
        x = x + h @ half(W[p + "fc2.weight"]).T + W[p + "fc2.bias"]
    x = layer_norm(x, W["model.decoder.layer_norm.weight"], W["model.decoder.layer_norm.bias"])
    if alignment_heads:
        align /= len(alignment_heads)
    return x @ emb.T, align


def main():
    model_dir, work = sys.argv[1], sys.argv[2]
    cfg = json.load(open(os.path.join(model_dir, "config.json")))
    gen = json.load(open(os.path.join(model_dir, "generation_config.json")))
    alignment_heads = [list(p) for p in gen.get("alignment_heads", [])
                       if 0 <= p[0] < cfg["decoder_layers"] and 0 <= p[1] < cfg["decoder_attention_heads"]]
    W = load_safetensors(os.path.join(model_dir, "model.safetensors"))
    n_mels, d = cfg["num_mel_bins"], cfg["d_model"]

    audio = np.fromfile(os.path.join(work, "audio.f32"), dtype=np.float32)
    log_mel(audio, n_mels).astype(np.float32).tofile(os.path.join(work, "mel.f32"))

    mel_in = np.fromfile(os.path.join(work, "mel_in.f32"), dtype=np.float32).reshape(n_mels, -1).astype(np.float64)
    encoder(W, cfg, mel_in).astype(np.float32).tofile(os.path.join(work, "encoder.f32"))

    enc_in = np.fromfile(os.path.join(work, "encoder_in.f32"), dtype=np.float32).reshape(-1, d).astype(np.float64)
    tokens = np.fromfile(os.path.join(work, "tokens.i32"), dtype=np.int32)
    logits, align = decoder(W, cfg, alignment_heads, enc_in, tokens)
    logits.astype(np.float32).tofile(os.path.join(work, "logits.f32"))
    align.astype(np.float32).tofile(os.path.join(work, "alignment.f32"))


if __name__ == "__main__":
    main()
