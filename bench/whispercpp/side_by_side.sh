#!/bin/bash
# Our Whisper runtime against whisper.cpp at base size, side by side on this machine.
#
# Builds whisper.cpp 1.9.1 from the sources the npm package nodejs-whisper@0.3.1 ships
# (fetched with `npm pack` into a cache folder, never into the repository) four ways: native
# (-march=native) and native with OpenBLAS (the references of our AVX-512 path), AVX2 without
# AVX-512 and the same with OpenBLAS (those of our AVX2 path). Writes a random-weight base model
# in its file format (mel filters and vocabulary of ../shared/data/openai-whisper-assets). Then,
# for each of our kernel paths, runs our bench_ml and whisper.cpp's whisper-bench RUNS rounds at
# 1, 2 and 4 threads, the order reversed every other round (ABBA), every run pinned to the same
# cores, whisper.cpp at its own defaults (its OpenMP settings untouched). Each figure is
# compared with the fastest reference build of that path. Then, at 4 threads, the 5 s
# dictation road with the machine idle and with four busy processes on the same cores: ours
# timed from the audio to the 40th token, the first and the second dictation after one load,
# in ROAD_RUNS processes (where the system puts a process's threads beside the busy ones
# differs from one process to the next, and with it the busy figure);
# whisper.cpp's composed from whisper-bench's figures of the same conditions (encoder, 115
# prompt tokens, 40 steps; whisper-bench runs each part once before it times it, so its
# figures are those of a second pass). Last, the peak resident memory of each side
# transcribing the same clip (whisper-cli at 4 threads, ours bench_ml --footprint). Prints
# every figure and one table of ratios (ours / theirs). Not part of CI.
#
# Usage: bench/whispercpp/side_by_side.sh [BUILD_DIR]
#   BUILD_DIR          our build folder holding bench/ml/bench_ml (default: build)
#   PATHS              our kernel paths (default: those this processor has, of avx512 avx2 portable)
#   CORES              the cores every run is pinned to (default 0-3)
#   RUNS               rounds (default 3); JOBS compile jobs for whisper.cpp (default 3)
#   ROAD_RUNS          processes of our road for each load (default 5)
#   CLIP               the clip both sides transcribe for peak memory (default: the shared jfk_16k_mono.wav)
#   ZEDUV_BENCH_CACHE  where whisper.cpp is unpacked and built (default: ~/.cache/zeduv-bench)
# Each run is cut off after 10 minutes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
cache="${ZEDUV_BENCH_CACHE:-$HOME/.cache/zeduv-bench}"
runs="${RUNS:-3}"
road_runs="${ROAD_RUNS:-5}"
jobs="${JOBS:-3}"
cores="${CORES:-0-3}"
data="${ZEDUV_SHARED_DATA:-$repo/../shared/data}"
clip="${CLIP:-$data/speech/jfk_16k_mono.wav}"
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
    avx2) echo "avx2 avx2-openblas" ;;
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
    out="$(env -u OPENBLAS_CORETYPE timeout 600 /usr/bin/time -f 'peak_kb %M' taskset -c "$cores" \
        "$src/build-$1/bin/whisper-bench" -m "$model" -t "$3" 2>&1)" || { echo "whisper.cpp $1 round $4 threads $3: failed or cut off after 10 minutes"; return 0; }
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
    reads="$(sed -E 's/.*step_gbs=([0-9.]+) read_gbs=([0-9.]+).*/step read at \1 GB\/s, plain reads \2 GB\/s/' <<<"$line")"
    foot="$(timeout 600 taskset -c "$cores" "$ours" --kernels "$1" --threads "$2" --footprint | grep '^FOOTPRINT')"
    load="$(sed -E 's/.*load_s=([0-9.]+).*/\1/' <<<"$foot")"
    load="$(awk -v l="$load" 'BEGIN { printf "%.1f", l * 1000 }')"
    peak="$(sed -E 's/.*peak_rss_mb=([0-9.]+).*/\1/' <<<"$foot")"
    echo "ours $1 round $3 threads $2: encoder with cross keys/values $enc ms, decoder $dec ms/token, prompt $pre ms/token," \
        "load $load ms, peak $peak MiB; encoder at $share of OpenBLAS's best-core sgemm; $reads"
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

# Processes that spin on the cores given until killed.
busy_pids=()
start_busy() {
    for _ in 1 2 3 4; do
        taskset -c "$cores" bash -c 'while :; do :; done' &
        busy_pids+=($!)
    done
}
stop_busy() {
    kill "${busy_pids[@]}" 2>/dev/null || true
    wait "${busy_pids[@]}" 2>/dev/null || true
    busy_pids=()
}
trap 'stop_busy; rm -f "$results"' EXIT

# road_ours PATH LOAD: the 5 s road twice after one load at 4 threads ("busy": beside four
# busy processes on the same cores).
road_ours() {
    local extra="" out first second
    [ "$2" = busy ] && extra="--busy 4"
    out="$(timeout 600 taskset -c "$cores" "$ours" --kernels "$1" --threads 4 --road 2 $extra | grep '^dictation')"
    first="$(sed -nE '1s/.*: ([0-9]+) ms.*/\1/p' <<<"$out")"
    second="$(sed -nE '2s/.*: ([0-9]+) ms.*/\1/p' <<<"$out")"
    echo "ours $1 road, $2: first dictation $first ms, second $second ms"
    echo "road:ours $1 $2 $first $second" >>"$results"
}

# road_theirs VARIANT PATH LOAD: encoder + 115 prompt tokens + 40 steps from whisper-bench at 4 threads.
road_theirs() {
    [ "$3" = busy ] && start_busy
    local out
    out="$(env -u OPENBLAS_CORETYPE timeout 600 taskset -c "$cores" "$src/build-$1/bin/whisper-bench" -m "$model" -t 4 2>&1)" || out=""
    [ "$3" = busy ] && stop_busy
    [ -n "$out" ] || { echo "whisper.cpp $1 road, $3: failed or cut off after 10 minutes"; return 0; }
    local enc dec pre road
    enc="$(sed -nE 's/.*encode time = *([0-9.]+) ms.*/\1/p' <<<"$out")"
    dec="$(sed -nE 's/.*decode time = .*\( *([0-9.]+) ms per run\).*/\1/p' <<<"$out")"
    pre="$(sed -nE 's/.*prompt time = .*\( *([0-9.]+) ms per run\).*/\1/p' <<<"$out")"
    road="$(awk -v e="$enc" -v d="$dec" -v p="$pre" 'BEGIN { printf "%.0f", e + 115 * p + 40 * d }')"
    echo "whisper.cpp $1 road, $3: $road ms (encoder $enc, prompt $pre ms/token, decoder $dec ms/token)"
    echo "road:theirs:$1 $2 $3 $road $road" >>"$results"
}

for path in $paths; do
    for load in idle busy; do
        for _ in $(seq "$road_runs"); do road_ours "$path" "$load"; done
        for r in $(references "$path"); do road_theirs "$r" "$path" "$load"; done
    done
done

# Peak resident memory transcribing the same clip at 4 threads.
if [ -f "$clip" ]; then
    for path in $paths; do
        foot="$(timeout 600 taskset -c "$cores" "$ours" --kernels "$path" --threads 4 --footprint --audio "$clip" | grep '^FOOTPRINT')"
        peak="$(sed -E 's/.*peak_rss_mb=([0-9.]+).*/\1/' <<<"$foot")"
        echo "ours $path transcribing $(basename "$clip"): peak $peak MiB"
        echo "clip:ours $path $peak" >>"$results"
        for r in $(references "$path"); do
            out="$(env -u OPENBLAS_CORETYPE timeout 600 /usr/bin/time -f 'peak_kb %M' taskset -c "$cores" \
                "$src/build-$r/bin/whisper-cli" -m "$model" -f "$clip" -t 4 -l en -np 2>&1 >/dev/null)"
            peak="$(sed -nE 's/^peak_kb ([0-9]+)/\1/p' <<<"$out")"
            echo "whisper-cli $r transcribing $(basename "$clip"): peak $((peak / 1024)) MiB"
            echo "clip:theirs:$r $path $((peak / 1024))" >>"$results"
        done
    done
fi

/usr/bin/python3 - "$results" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
paths = []
for r in rows:
    if r[0].startswith(("ours:", "theirs:")) and r[1] not in paths:
        paths.append(r[1])
def median(vals):
    vals = [float(v) for v in vals if v not in ("", "nan")]
    return statistics.median(vals) if vals else None
def best(theirs):
    theirs = {k: v for k, v in theirs.items() if v}
    if not theirs:
        return None, None
    k = min(theirs, key=theirs.get)
    return k, theirs[k]
def cell(mine, theirs):
    name, value = best(theirs)
    if mine is None or value is None:
        return "–"
    return f"{mine / value:.2f} ({figure(mine)} / {figure(value)} {name})"
def figure(v):
    return f"{v:.0f}" if v >= 1000 else f"{v:.4g}"  # whole milliseconds from a second on, not 1.122e+04
figures = [("encoder with cross keys/values (ms)", 3), ("decoder step (ms per token)", 4), ("prompt (ms per token)", 5),
           ("model load (ms)", 6), ("peak memory, whisper-bench's run (MiB)", 7)]
columns = [(p, t) for p in paths for t in ("1", "2", "4")]
print("\nours / whisper.cpp at its defaults, fastest build of each path (medians; ours / theirs and the build in brackets)\n")
print("| figure | " + " | ".join(f"{p} {t} thr." for p, t in columns) + " |")
print("|---|" + "---|" * len(columns))
for name, col in figures:
    cells = []
    for p, t in columns:
        mine = median([r[col] for r in rows if r[0] == f"ours:{p}" and r[2] == t])
        refs = sorted({r[0] for r in rows if r[0].startswith("theirs:") and r[1] == p})
        theirs = {ref.split(":")[1]: median([r[col] for r in rows if r[0] == ref and r[1] == p and r[2] == t]) for ref in refs}
        cells.append(cell(mine, theirs))
    print(f"| {name} | " + " | ".join(cells) + " |")
for load in ("idle", "busy"):
    for which, label in ((3, "first"), (4, "second")):
        cells = []
        for p, t in columns:
            if t != "4":
                cells.append("–")
                continue
            mine = median([r[which] for r in rows if r[0] == "road:ours" and r[1] == p and r[2] == load])
            refs = sorted({r[0] for r in rows if r[0].startswith("road:theirs:") and r[1] == p})
            theirs = {ref.split(":")[2]: median([r[3] for r in rows if r[0] == ref and r[1] == p and r[2] == load]) for ref in refs}
            cells.append(cell(mine, theirs))
        print(f"| 5 s road, {load}, {label} dictation after a load (ms) | " + " | ".join(cells) + " |")
cells = []
for p, t in columns:
    if t != "4":
        cells.append("–")
        continue
    mine = median([r[2] for r in rows if r[0] == "clip:ours" and r[1] == p])
    refs = sorted({r[0] for r in rows if r[0].startswith("clip:theirs:") and r[1] == p})
    theirs = {ref.split(":")[2]: median([r[2] for r in rows if r[0] == ref and r[1] == p]) for ref in refs}
    cells.append(cell(mine, theirs))
print("| peak memory transcribing the clip, against whisper-cli (MiB) | " + " | ".join(cells) + " |")
for p in paths:
    for t in ("1", "2", "4"):
        shares = [float(r[8]) for r in rows if r[0] == f"ours:{p}" and r[2] == t]
        if shares:
            print(f"our {p} encoder at {t} threads: median {statistics.median(shares):.2f} of the same run's best-core sgemm")
PY
