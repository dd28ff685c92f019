#!/usr/bin/env bash
# Tries the README's two commands on a fresh minimal Debian 12 root, as a new machine would
# run them: ./scripts/test, then ./scripts/demo --screenshot /tmp/x.png, each doing its own
# set-up (apt-get included). Needs root, debootstrap and the network.
#
#   scripts/try-fresh-root.sh CACHE_DIR [COMMIT]     COMMIT defaults to HEAD
#
# CACHE_DIR keeps the debootstrapped root (made once, reused when present) and, per trial,
# the logs and the screenshot in CACHE_DIR/results-<commit>-<time>/. Each trial works on
# a copy of the cached root, removed afterwards. The builds in the root keep to four CPUs.
# SAVRIX_DEBIAN_MIRROR names another mirror; SAVRIX_KEEP_TRIAL=1 keeps the trial's root.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,11p' "$0"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "try-fresh-root.sh: must run as root"; exit 2; }
mkdir -p "$1"
cache=$(cd "$1" && pwd)
commit=$(git -C "$repo" rev-parse --verify "${2:-HEAD}^{commit}")
mirror=${SAVRIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cpus=0-3

base="$cache/bookworm-minbase"
if [ ! -d "$base" ]; then
  echo "== debootstrap --variant=minbase bookworm into $base"
  rm -rf "$base.partial"
  nice -n 10 debootstrap --variant=minbase bookworm "$base.partial" "$mirror"
  mv "$base.partial" "$base"
fi

results="$cache/results-${commit:0:12}-$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$results"
trial=$(mktemp -d "$cache/trial.XXXXXX")
mounted=()

# Whether anything is still mounted at or below the trial's root.
mounts_below() {
  awk -v root="$trial" '$2 == root || index($2, root "/") == 1' /proc/mounts | grep -q .
}

cleanup() {
  local status=$?
  set +e
  # What the commands left running in the root (a wine server, say) keeps its mounts busy.
  local pid
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$trial" ] || continue
    pid=${proc#/proc/}
    kill -KILL "$pid" 2>/dev/null
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}"
  done
  if mounts_below; then
    # Never remove a tree through a mount of the host's /dev or /sys.
    echo "try-fresh-root.sh: $trial is still mounted; left in place"
  elif [ "${SAVRIX_KEEP_TRIAL:-0}" = 1 ]; then
    echo "The trial's root stays in $trial"
  else
    rm -rf --one-file-system "$trial"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

echo "== a fresh copy of the root in $trial"
cp -a "$base/." "$trial/"

mount_in() { # mount ARGS... TARGET
  local target=${*: -1}
  mount "$@"
  mounted+=("$target")
}
mount_in -t proc proc "$trial/proc"
mount_in -t sysfs sysfs "$trial/sys"
mount_in --bind /dev "$trial/dev"
mount_in --bind /dev/pts "$trial/dev/pts"
mount_in -t tmpfs tmpfs "$trial/dev/shm"
cp -L /etc/resolv.conf "$trial/etc/resolv.conf"

echo "== $commit cloned into /root/savrix"
git clone --quiet --no-hardlinks --no-checkout "$repo" "$trial/root/savrix"
git -C "$trial/root/savrix" -c advice.detachedHead=false checkout --quiet "$commit"

# in_root LOG COMMAND: runs COMMAND in the repository inside the root, as a container's
# shell would (no LANG), on four CPUs (nproc, and with it every build's job count, follows).
in_root() {
  local log=$1
  shift
  env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    taskset -c "$cpus" chroot "$trial" /bin/bash -c "cd /root/savrix && $*" \
    </dev/null >"$log" 2>&1 &
  # Waiting on a background job lets a signal reach the clean-up at once.
  wait $!
}

status=0
echo "== ./scripts/test (log: $results/test.log)"
in_root "$results/test.log" ./scripts/test && test_rc=0 || test_rc=$?
echo "== ./scripts/demo --screenshot /tmp/x.png (log: $results/demo.log)"
in_root "$results/demo.log" ./scripts/demo --screenshot /tmp/x.png && demo_rc=0 || demo_rc=$?
shot="missing"
if [ -s "$trial/tmp/x.png" ]; then
  cp "$trial/tmp/x.png" "$results/x.png"
  shot="$results/x.png"
fi

echo "== ./scripts/test: exit $test_rc"
grep -E '^== |tests passed|cases passed|sources compile|\*\*\*Failed|^FAIL|^checks: ' \
  "$results/test.log" | tail -n 60 || true
echo "== ./scripts/demo --screenshot /tmp/x.png: exit $demo_rc, screenshot $shot"
tail -n 15 "$results/demo.log"
[ "$test_rc" -eq 0 ] && [ "$demo_rc" -eq 0 ] && [ "$shot" != missing ] || status=1
exit $status
