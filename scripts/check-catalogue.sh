#!/usr/bin/env bash
# Extra CI builds of the catalogue and its worker: their tests under AddressSanitizer with
# UndefinedBehaviorSanitizer, they and the list tests under ThreadSanitizer, then a bounded
# libFuzzer run of every parser of outside input. Each build takes only the targets it
# needs, so the whole stays short.
#
#   scripts/check-catalogue.sh            all three
#   SAVRIX_FUZZ_SECONDS=10 scripts/check-catalogue.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-extra"
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${SAVRIX_FUZZ_SECONDS:-60}

# Any finding ends the run with a failure.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
# Local-time conversions without TZ re-read the zone file each time: slow, not different.
export TZ="${TZ:-:/etc/localtime}"

configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$out/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$out/$dir" --parallel "$jobs"
}

run_tests() {
    local dir="$1"
    ctest --test-dir "$out/$dir" --output-on-failure --parallel "$jobs"
}

echo "== address,undefined"
configure_and_build asan -DSAVRIX_CATALOGUE_ONLY=ON -DSAVRIX_SANITIZE=address,undefined
run_tests asan

echo "== thread"
# The catalogue and its worker, and the list that drives the worker from the GUI thread:
# the local page, the list and its rows; the start-up move, which copies, commits and
# removes on threads of its own.
tsan_tests=(tst_kbackupfileinfomanager tst_kremovebkfilesworker tst_savrixcatalog
            tst_klocalbackuppage tst_kbackupfileinfowidget tst_kbackuptreeitemwidget
            tst_kbackupmigrator)
cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAVRIX_CATALOGUE_ONLY=OFF \
    -DSAVRIX_SANITIZE=thread >/dev/null
cmake --build "$out/tsan" --parallel "$jobs" --target "${tsan_tests[@]}"
ctest --test-dir "$out/tsan" --output-on-failure --parallel "$jobs" \
    -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"

echo "== fuzz (${fuzz_seconds} s each)"
targets=(backupname uploadstate interval crashfilelist settings ravovuoptions multistatus netrc)
cmake -S "$root" -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAVRIX_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out/fuzz" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"
# The fuzzer adds what it finds to its corpus: each target works on a copy, the seeds stay
# clean. The targets run side by side; any finding fails the run. No input takes more than
# a few milliseconds: the generous time-out keeps a busy machine from passing for a hang.
pids=()
for t in "${targets[@]}"; do
    corpus="$out/fuzz/corpus/$t"
    mkdir -p "$corpus"
    cp "$root/fuzz/corpus/$t"/* "$corpus"/
    "$out/fuzz/bin/fuzz_$t" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$out/fuzz/$t-" -print_final_stats=1 "$corpus" >"$out/fuzz/$t.log" 2>&1 &
    pids+=($!)
done
fuzz_failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz_${targets[$i]}: $(grep -E 'stat::number_of_executed_units' "$out/fuzz/${targets[$i]}.log" | awk '{print $2}') inputs, nothing found"
    else
        fuzz_failed=1
        echo "fuzz_${targets[$i]} FAILED:"
        tail -40 "$out/fuzz/${targets[$i]}.log"
    fi
done
[ $fuzz_failed -eq 0 ]

echo "== catalogue checks passed"
