#!/usr/bin/env bash
# Extra CI builds of the catalogue and its worker: their tests under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then a bounded libFuzzer run of the
# name parsing. Each build takes only the targets it needs, so the whole stays short.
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
configure_and_build tsan -DSAVRIX_CATALOGUE_ONLY=ON -DSAVRIX_SANITIZE=thread
run_tests tsan

echo "== fuzz (${fuzz_seconds} s)"
configure_and_build fuzz -DSAVRIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
# The fuzzer adds what it finds to its corpus: work on a copy, keep the seeds clean.
corpus="$out/fuzz/corpus"
mkdir -p "$corpus"
cp "$root"/fuzz/corpus/* "$corpus"/
"$out/fuzz/bin/fuzz_backupname" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/fuzz/" -print_final_stats=1 "$corpus"

echo "== catalogue checks passed"
