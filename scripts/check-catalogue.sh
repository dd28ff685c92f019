#!/usr/bin/env bash
# Extra CI builds of the catalogue and its worker: their tests under AddressSanitizer with
# UndefinedBehaviorSanitizer, they and the list tests under ThreadSanitizer, then a bounded
# libFuzzer run of every parser of outside input. Each build takes only the targets it
# needs, so the whole stays short.
#
#   scripts/check-catalogue.sh            all three
#   SAVRIX_FUZZ_SECONDS=10 scripts/check-catalogue.sh
#   scripts/check-catalogue.sh asan | tsan | fuzz-build | fuzz TARGET
#                                         one part (the test command runs them side by side)
#   scripts/check-catalogue.sh fuzz-targets   lists the fuzz targets
source "$(dirname "$0")/common.sh"
root=$ROOT
out="$root/build-extra"
jobs=$JOBS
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
    cmake -S "$root" -B "$out/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${SLOT_LAUNCHERS[@]}" "$@" >/dev/null
    cmake --build "$out/$dir" --parallel "$jobs"
}

run_tests() {
    local dir="$1"
    "$root/scripts/slot" -n "$jobs" ctest --test-dir "$out/$dir" --output-on-failure
}

targets=(backupname uploadstate interval crashfilelist settings ravovuoptions multistatus netrc
         ooxml opendocument pdf plaintext)

check_asan() {
    echo "== address,undefined"
    configure_and_build asan -DSAVRIX_CATALOGUE_ONLY=ON -DSAVRIX_SANITIZE=address,undefined \
        "${SANITIZER_FLAGS[@]}"
    run_tests asan
}

check_tsan() {
    echo "== thread"
    # The catalogue and its worker, and the list that drives the worker from the GUI thread:
    # the local page, the list and its rows; the start-up move, which copies, commits and
    # removes on threads of its own.
    local tsan_tests=(tst_kbackupfileinfomanager tst_kremovebkfilesworker tst_savrixcatalog
                      tst_klocalbackuppage tst_kbackupfileinfowidget tst_kbackuptreeitemwidget
                      tst_kbackupmigrator)
    cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAVRIX_CATALOGUE_ONLY=OFF \
        -DSAVRIX_SANITIZE=thread "${SANITIZER_FLAGS[@]}" "${SLOT_LAUNCHERS[@]}" >/dev/null
    cmake --build "$out/tsan" --parallel "$jobs" --target "${tsan_tests[@]}"
    "$root/scripts/slot" -n "$jobs" ctest --test-dir "$out/tsan" --output-on-failure \
        -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
}

fuzz_build() {
    cmake -S "$root" -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAVRIX_FUZZ=ON \
        -DCMAKE_CXX_COMPILER=clang++ "${SLOT_LAUNCHERS[@]}" >/dev/null
    cmake --build "$out/fuzz" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"
}

# fuzz_run TARGET: runs one built target for the bounded time, its log in the fuzz build.
# The fuzzer adds what it finds to its corpus: each target works on a copy, the seeds stay
# clean. No input takes more than a few milliseconds: the generous time-out keeps a busy
# machine from passing for a hang.
fuzz_run() {
    local t="$1" corpus="$out/fuzz/corpus/$1"
    mkdir -p "$corpus"
    cp "$root/fuzz/corpus/$t"/* "$corpus"/
    "$root/scripts/slot" "$out/fuzz/bin/fuzz_$t" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$out/fuzz/$t-" -print_final_stats=1 "$corpus" >"$out/fuzz/$t.log" 2>&1
}

# fuzz_report TARGET STATUS: what one run found.
fuzz_report() {
    local t="$1"
    if [ "$2" -eq 0 ]; then
        echo "fuzz_$t: $(grep -E 'stat::number_of_executed_units' "$out/fuzz/$t.log" | awk '{print $2}') inputs, nothing found"
    else
        echo "fuzz_$t FAILED:"
        tail -40 "$out/fuzz/$t.log"
    fi
    return "$2"
}

# All targets side by side; any finding fails the run.
check_fuzz() {
    echo "== fuzz (${fuzz_seconds} s each)"
    fuzz_build
    local pids=() t i fuzz_failed=0
    for t in "${targets[@]}"; do
        fuzz_run "$t" &
        pids+=($!)
    done
    for i in "${!targets[@]}"; do
        local status=0
        wait "${pids[$i]}" || status=$?
        fuzz_report "${targets[$i]}" "$status" || fuzz_failed=1
    done
    [ $fuzz_failed -eq 0 ]
}

case "${1:-all}" in
    all)
        check_asan
        check_tsan
        check_fuzz
        echo "== catalogue checks passed" ;;
    asan) check_asan ;;
    tsan) check_tsan ;;
    fuzz-build) fuzz_build ;;
    fuzz-targets) echo "${targets[*]}" ;;
    fuzz)
        case " ${targets[*]} " in
            *" ${2:-} "*) ;;
            *) echo "fuzz needs one of: ${targets[*]}" >&2; exit 2 ;;
        esac
        echo "== fuzz_$2 (${fuzz_seconds} s)"
        status=0
        fuzz_run "$2" || status=$?
        fuzz_report "$2" "$status" ;;
    *) echo "usage: $0 [all | asan | tsan | fuzz-build | fuzz TARGET | fuzz-targets]" >&2; exit 2 ;;
esac
