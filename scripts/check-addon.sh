#!/usr/bin/env bash
# An extra build of the whole add-on, its host stand-in and their tests under
# AddressSanitizer with UndefinedBehaviorSanitizer: widgets that outlive what they draw
# with, or rows that outlive their tree items, crash only now and then in a plain build.
source "$(dirname "$0")/common.sh"
root=$ROOT
dir="$root/build-extra/asan-addon"
jobs=$JOBS

# Qt keeps caches until exit that the leak checker would report; everything else halts.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
export TZ="${TZ:-:/etc/localtime}"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSAVRIX_SANITIZE=address,undefined "${SLOT_LAUNCHERS[@]}" >/dev/null
cmake --build "$dir" --parallel "$jobs"
"$root/scripts/slot" -n "$jobs" ctest --test-dir "$dir" --output-on-failure
echo "== add-on checks passed"
