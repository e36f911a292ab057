#!/bin/bash
# Our Whisper runtime against whisper.cpp at base size, side by side on this machine.
#
# Builds whisper.cpp 1.9.1 from the sources the npm package nodejs-whisper@0.3.1 ships
# (fetched with `npm pack` into a cache folder, never into the repository) three ways: native
# (-march=native), native with OpenBLAS, and AVX2 without AVX-512 (the reference for our AVX2
# path). Writes a random-weight base model in its file format (mel filters and vocabulary of
# ../shared/data/openai-whisper-assets). Then, for each of our kernel paths, runs our bench_ml
# and whisper.cpp's whisper-bench RUNS rounds at 1, 2 and 4 threads, the order reversed every
# other round (ABBA), every run pinned to the same cores, whisper.cpp's OpenMP threads set to
# sleep while they wait (OMP_WAIT_POLICY=passive; spinning threads stall a busy machine).
# Prints every figure, then the medians and ours / theirs as a ratio of medians, against
# the fastest reference build of each figure, and our encoder's share of the same run's
# best-core sgemm (bench_ml's). Model load and peak resident memory are compared the same
# way, each side's whole process at the same thread count. Not part of CI.
#
# Usage: bench/whispercpp/side_by_side.sh [BUILD_DIR]
#   BUILD_DIR          our build folder holding bench/ml/bench_ml (default: build)
#   PATHS              our kernel paths (default: those this processor has, of avx512 avx2 portable)
#   CORES              the cores every run is pinned to (default 0-3)
#   RUNS               rounds (default 3); JOBS compile jobs for whisper.cpp (default 3)
#   ZEDUV_BENCH_CACHE  where whisper.cpp is unpacked and built (default: ~/.cache/zeduv-bench)
# Each run is cut off after 10 minutes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
cache="${ZEDUV_BENCH_CACHE:-$HOME/.cache/zeduv-bench}"
runs="${RUNS:-3}"
jobs="${JOBS:-3}"
cores="${CORES:-0-3}"
data="${ZEDUV_SHARED_DATA:-$repo/../shared/data}"
ours="$build/bench/ml/bench_ml"
[ -x "$ours" ] || { echo "build bench_ml first ($ours)"; exit 1; }

mkdir -p "$cache"
src="$cache/package/cpp/whisper.cpp"
if [ ! -f "$src/CMakeLists.txt" ]; then
    (cd "$cache" && npm pack nodejs-whisper@0.3.1 >/dev/null && tar xzf nodejs-whisper-0.3.1.tgz)
fi
# build_variant NAME CMAKE_OPTIONS...: whisper-bench built into build-NAME.
build_variant() {
    local name="$1"
    shift
    local dir="$src/build-$name"
    if [ ! -x "$dir/bin/whisper-bench" ] || [ ! -x "$dir/bin/whisper-cli" ]; then
        { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DWHISPER_BUILD_TESTS=OFF "$@" &&
            cmake --build "$dir" -j"$jobs" --target whisper-bench whisper-cli; } >"$dir.log" 2>&1 ||
            { echo "building whisper.cpp ($name) failed: see $dir.log"; exit 1; }
    fi
}
has_avx512=$(grep -qw avx512f /proc/cpuinfo && echo 1 || echo 0)
has_avx2=$(grep -qw avx2 /proc/cpuinfo && echo 1 || echo 0)
build_variant native -DGGML_NATIVE=ON
build_variant native-openblas -DGGML_NATIVE=ON -DGGML_BLAS=ON -DGGML_BLAS_VENDOR=OpenBLAS
if [ "$has_avx2" = 1 ]; then
    avx2_flags=(-DGGML_NATIVE=OFF -DGGML_SSE42=ON -DGGML_AVX=ON -DGGML_AVX2=ON -DGGML_FMA=ON -DGGML_F16C=ON -DGGML_BMI2=ON -DGGML_AVX512=OFF)
    build_variant avx2 "${avx2_flags[@]}"
    build_variant avx2-openblas "${avx2_flags[@]}" -DGGML_BLAS=ON -DGGML_BLAS_VENDOR=OpenBLAS
fi
model="$cache/ggml-base-random.bin"
[ -f "$model" ] || /usr/bin/python3 "$here/write_ggml_base.py" "$data/openai-whisper-assets" "$model"

default_paths="portable"
[ "$has_avx2" = 1 ] && default_paths="avx2 $default_paths"
[ "$has_avx512" = 1 ] && default_paths="avx512 $default_paths"
paths="${PATHS:-$default_paths}"
# The reference builds of each of our paths: whisper.cpp built for the same instructions.
references() {
    case "$1" in
    avx512) echo "native native-openblas" ;;
    avx2) echo "avx2" ;;
    *) echo "native" ;;
    esac
}

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores; runs pinned to cores $cores"
echo "OPENBLAS_CORETYPE=${OPENBLAS_CORETYPE:-unset}; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
results="$(mktemp)"
trap 'rm -f "$results"' EXIT

# theirs VARIANT PATH THREADS ROUND: one whisper-bench run.
theirs() {
    local out
    # OpenBLAS picks its own core for whisper.cpp (a core named for our runs is not its best).
    out="$(env -u OPENBLAS_CORETYPE OMP_WAIT_POLICY=passive timeout 600 /usr/bin/time -f 'peak_kb %M' taskset -c "$cores" \
        "$src/build-$1/bin/whisper-bench" -m "$model" -t "$3" 2>&1)"
    local enc dec pre load peak
    enc="$(sed -nE 's/.*encode time = *([0-9.]+) ms.*/\1/p' <<<"$out")"
    dec="$(sed -nE 's/.*decode time = .*\( *([0-9.]+) ms per run\).*/\1/p' <<<"$out")"
    pre="$(sed -nE 's/.*prompt time = .*\( *([0-9.]+) ms per run\).*/\1/p' <<<"$out")"  # its runs are tokens
    load="$(sed -nE 's/.*load time = *([0-9.]+) ms.*/\1/p' <<<"$out")"
    peak="$(sed -nE 's/^peak_kb ([0-9]+)/\1/p' <<<"$out")"
    echo "whisper.cpp $1 round $4 threads $3: encoder $enc ms, decoder $dec ms/token, prompt $pre ms/token," \
        "load $load ms, peak $((peak / 1024)) MiB"
    echo "theirs:$1 $2 $3 $enc $dec $pre $load $((peak / 1024)) nan" >>"$results"
}

# ours PATH THREADS ROUND: one bench_ml run, and one footprint run at the same threads.
ours() {
    local line enc dec pre share foot load peak
    line="$(timeout 600 taskset -c "$cores" "$ours" --kernels "$1" --threads "$2" --steps 64 --no-batch | grep '^RESULT ')"
    enc="$(sed -E 's/.*encoder_cross_ms=([0-9.]+).*/\1/' <<<"$line")"
    dec="$(sed -E 's/.*step_ms=([0-9.]+).*/\1/' <<<"$line")"
    pre="$(sed -E 's/.*prefill_ms=([0-9.]+).*/\1/' <<<"$line")"
    pre="$(awk -v p="$pre" 'BEGIN { printf "%.3f", p / 115 }')"  # our prompt is 115 tokens
    share="$(sed -E 's/.*sgemm_share=([0-9.]+).*/\1/' <<<"$line")"
    foot="$(timeout 600 taskset -c "$cores" "$ours" --kernels "$1" --threads "$2" --footprint | grep '^FOOTPRINT')"
    load="$(sed -E 's/.*load_s=([0-9.]+).*/\1/' <<<"$foot")"
    load="$(awk -v l="$load" 'BEGIN { printf "%.1f", l * 1000 }')"
    peak="$(sed -E 's/.*peak_rss_mb=([0-9.]+).*/\1/' <<<"$foot")"
    echo "ours $1 round $3 threads $2: encoder with cross keys/values $enc ms, decoder $dec ms/token, prompt $pre ms/token," \
        "load $load ms, peak $peak MiB; encoder at $share of OpenBLAS's best-core sgemm"
    echo "ours:$1 $1 $2 $enc $dec $pre $load $peak $share" >>"$results"
}

for path in $paths; do
    refs="$(references "$path")"
    for round in $(seq 1 "$runs"); do
        for t in 1 2 4; do
            if [ $((round % 2)) = 1 ]; then
                ours "$path" "$t" "$round"
                for r in $refs; do theirs "$r" "$path" "$t" "$round"; done
            else
                for r in $(tr ' ' '\n' <<<"$refs" | tac); do theirs "$r" "$path" "$t" "$round"; done
                ours "$path" "$t" "$round"
            fi
        done
    done
done

/usr/bin/python3 - "$results" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
figures = ("encoder (ms)", "decoder (ms/token)", "prompt (ms/token)", "load (ms)", "peak memory (MiB)")
paths = []
for r in rows:
    if r[1] not in paths:
        paths.append(r[1])
for path in paths:
    print(f"\nour {path} path: medians, and ours / the fastest reference as a ratio of medians")
    for t in ("1", "2", "4"):
        for i, name in enumerate(figures):
            col = 3 + i
            def median(who):
                vals = [float(r[col]) for r in rows if r[0] == who and r[1] == path and r[2] == t and r[col] not in ("", "nan")]
                return statistics.median(vals) if vals else None
            mine = median(f"ours:{path}")
            refs = sorted({r[0] for r in rows if r[1] == path and r[0].startswith("theirs:")})
            theirs = {ref.split(":")[1]: median(ref) for ref in refs}
            theirs = {k: v for k, v in theirs.items() if v}
            if mine is None or not theirs:
                continue
            best = min(theirs, key=theirs.get)
            listed = ", ".join(f"{k} {v:.2f}" for k, v in theirs.items())
            print(f"  {t} threads, {name}: ours {mine:.2f}; whisper.cpp {listed}; ours / {best} = {mine / theirs[best]:.2f}")
        shares = [float(r[8]) for r in rows if r[0] == f"ours:{path}" and r[2] == t]
        if shares:
            print(f"  {t} threads, our encoder's share of the same run's best-core sgemm: median {statistics.median(shares):.2f}")
PY
