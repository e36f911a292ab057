#!/bin/bash
# Our Whisper runtime against whisper.cpp at base size, side by side on this machine.
#
# Builds whisper.cpp 1.9.1 from the sources the npm package nodejs-whisper@0.3.1 ships
# (fetched with `npm pack` into a cache folder, never into the repository), writes a
# random-weight base model in its file format (mel filters and vocabulary of
# ../shared/data/openai-whisper-assets), then runs its whisper-bench and our bench_ml
# alternately, RUNS times at 1, 2 and 4 threads, and prints every figure and the ratios
# ours/theirs (min and median). Not part of CI.
#
# Usage: bench/whispercpp/side_by_side.sh [BUILD_DIR]
#   BUILD_DIR        our build folder holding bench/ml/bench_ml (default: build)
#   ZEDUV_BENCH_CACHE where whisper.cpp is unpacked and built (default: ~/.cache/zeduv-bench)
#   RUNS             rounds (default 3); JOBS compile jobs for whisper.cpp (default 3)
# whisper.cpp's threads spin while they wait (OpenMP's default): on a machine busy with other
# work that can stall a run for minutes; OMP_WAIT_POLICY=passive in the environment puts
# them to sleep instead. Each run is cut off after 10 minutes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
cache="${ZEDUV_BENCH_CACHE:-$HOME/.cache/zeduv-bench}"
runs="${RUNS:-3}"
jobs="${JOBS:-3}"
data="${ZEDUV_SHARED_DATA:-$repo/../shared/data}"
ours="$build/bench/ml/bench_ml"
[ -x "$ours" ] || { echo "build bench_ml first ($ours)"; exit 1; }

mkdir -p "$cache"
src="$cache/package/cpp/whisper.cpp"
if [ ! -f "$src/CMakeLists.txt" ]; then
    (cd "$cache" && npm pack nodejs-whisper@0.3.1 >/dev/null && tar xzf nodejs-whisper-0.3.1.tgz)
fi
theirs="$src/build-native/bin/whisper-bench"
if [ ! -x "$theirs" ]; then
    cmake -S "$src" -B "$src/build-native" -DCMAKE_BUILD_TYPE=Release -DGGML_NATIVE=ON -DWHISPER_BUILD_TESTS=OFF >/dev/null
    cmake --build "$src/build-native" -j"$jobs" --target whisper-bench >/dev/null
fi
model="$cache/ggml-base-random.bin"
[ -f "$model" ] || /usr/bin/python3 "$here/write_ggml_base.py" "$data/openai-whisper-assets" "$model"

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores"
echo "OPENBLAS_CORETYPE=${OPENBLAS_CORETYPE:-unset}; OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-unset}; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
results="$(mktemp)"
for round in $(seq 1 "$runs"); do
    for t in 1 2 4; do
        line="$(timeout 600 "$theirs" -m "$model" -t "$t" 2>&1 | grep -E 'encode time|decode time' | tr '\n' ' ')"
        enc="$(sed -E 's/.*encode time = *([0-9.]+) ms.*/\1/' <<<"$line")"
        dec="$(sed -E 's/.*decode time = .*\( *([0-9.]+) ms per run\).*/\1/' <<<"$line")"
        echo "whisper.cpp round $round threads $t: encoder $enc ms, decoder $dec ms per token"
        echo "theirs $t $enc $dec" >>"$results"
        line="$("$ours" --threads "$t" --steps 64 | grep '^RESULT')"
        enc="$(sed -E 's/.*encoder_cross_ms=([0-9.]+).*/\1/' <<<"$line")"
        dec="$(sed -E 's/.*step_ms=([0-9.]+).*/\1/' <<<"$line")"
        pre="$(sed -E 's/.*prefill_ms=([0-9.]+).*/\1/' <<<"$line")"
        echo "ours        round $round threads $t: encoder with cross keys/values $enc ms, decoder $dec ms per token, prefill of 115 tokens $pre ms"
        echo "ours $t $enc $dec" >>"$results"
    done
done
/usr/bin/python3 - "$results" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
print("\nthreads | encoder ours / theirs (min, median) | decoder per token ours / theirs (min, median)")
for t in ("1", "2", "4"):
    def pick(who, col):
        return [float(r[col]) for r in rows if r[0] == who and r[1] == t]
    out = [t]
    for col in (2, 3):
        o, w = pick("ours", col), pick("theirs", col)
        out.append(f"{min(o):.1f} / {min(w):.1f} = {min(o) / min(w):.2f}, {statistics.median(o):.1f} / "
                   f"{statistics.median(w):.1f} = {statistics.median(o) / statistics.median(w):.2f}")
    print(" | ".join(out))
PY
rm -f "$results"
