#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz and runs each for a bounded
# time, starting from its committed corpus in fuzz/corpus/<target>/ with the dictionary in
# fuzz/dict/<target>.dict. Any finding (a crash, a sanitizer report, a leak, an input running
# past the timeout) fails the run and leaves the input in build-fuzz/findings/<target>/. New
# inputs go to build-fuzz/corpus/<target>/; each target's executions, edges and features are
# printed at the end.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   a smoke test, as CI runs it (default 30)
#   scripts/fuzz.sh --long [--merge]       10 minutes each; --merge then adds to
#                                          fuzz/corpus/<target> what reached new coverage
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=30
merge=0
for arg in "$@"; do
    case "$arg" in
        --long) seconds=600 ;;
        --merge) merge=1 ;;
        *) seconds="$arg" ;;
    esac
done

SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSTAMPTRAILS_WERROR=ON -DSTAMPTRAILS_TESTS=OFF -DSTAMPTRAILS_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $SANITIZE" \
    -DCMAKE_EXE_LINKER_FLAGS="$SANITIZE"
cmake --build build-fuzz -j"$(nproc)" --target render_fuzzer svg_path_fuzzer image_io_fuzzer

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Longest input per target: a render input holds a 24 x 24 float frame and a layer; a DPX
# header alone is 2 KB.
declare -A max_len=([render]=65536 [svg_path]=4096 [image_io]=16384)
# The render target's inputs are laid out field by field: without -len_control=0 libFuzzer
# keeps them short for a long time and never reaches the mask and the pixels.
declare -A extra=([render]="-len_control=0" [svg_path]="" [image_io]="")
summary=()
for target in render svg_path image_io; do
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
    echo "fuzz: $target for ${seconds}s"
    log="build-fuzz/$target.log"
    # -timeout: one input taking this long is a finding (a hang). The slowest honest render
    # input, 10000 stamps with a large layer stamp in a float frame, takes about 3 s with the
    # sanitizers and coverage on this 2-core machine; everything else takes milliseconds.
    # -entropic_scale_per_exec_time: fast inputs are mutated more often, so the rare slow ones
    # (10000 stamps) do not eat the time.
    # shellcheck disable=SC2086
    if ! "build-fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=25 \
        -entropic_scale_per_exec_time=1 ${extra[$target]} -dict="fuzz/dict/$target.dict" \
        -rss_limit_mb=2048 -max_len="${max_len[$target]}" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$target/" \
        "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz: $target found something; the input is in build-fuzz/findings/$target/"
        exit 1
    fi
    # libFuzzer separates the count from the event with a tab.
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    summary+=("fuzz: $target: $execs executions; $(echo "$done_line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || echo "no final line")")
    if [ "$merge" = 1 ]; then
        # The committed seeds stay as they are, named by what they hold; of the new inputs,
        # those that reach coverage the seeds do not are added.
        before=$(ls "fuzz/corpus/$target" | wc -l)
        "build-fuzz/fuzz/${target}_fuzzer" -merge=1 -max_len="${max_len[$target]}" \
            "fuzz/corpus/$target" "build-fuzz/corpus/$target" >>"$log" 2>&1
        echo "fuzz: $target: corpus $before -> $(ls "fuzz/corpus/$target" | wc -l) inputs"
    fi
done
printf '%s\n' "${summary[@]}"
