#!/usr/bin/env bash
# Builds the whole tree with clazy's level 1 checks (level 0 included); any warning, of
# clazy or of the compiler, fails the build, so a later run cannot pass unseen. A check is
# silenced only where it is wrong, in the line itself: // clazy:exclude=CHECK with the reason.
source "$(dirname "$0")/common.sh"
root=$ROOT
dir="$root/build-extra/clazy"
jobs=$JOBS

export CLAZY_CHECKS=level1
# Warnings from Qt's own headers are not ours.
export CLAZY_IGNORE_DIRS='^/usr/.*'
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clazy \
    -DCMAKE_CXX_FLAGS=-Werror "${SLOT_LAUNCHERS[@]}" >/dev/null
cmake --build "$dir" --parallel "$jobs"
echo "== clazy: no warnings"
