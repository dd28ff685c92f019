# Shared by the project's front-door scripts: installs what is missing, then configures
# and builds. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${SAVRIX_BUILD_DIR:-$ROOT/build}"
# Parallel jobs: $SAVRIX_JOBS when set (the test command sets it to each check's share).
JOBS="${SAVRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Debian packages the build and the demo need.
BASE_PACKAGES=(cmake ninja-build g++ pkg-config python3 qtbase5-dev qttools5-dev qttools5-dev-tools
               libqt5svg5-dev libxcb1-dev fonts-wqy-microhei libquazip5-dev libpoppler-qt5-dev
               libexpat1-dev libcurl4-openssl-dev)
# What the checks beyond the plain test run need: sanitizers, the fuzzer, the Windows compile
# (its posix-threads flavour) and the Win32 tests under Wine with a signed program, clazy,
# and the WebDAV servers users run that the drive's tests try.
CHECK_PACKAGES=(clang libclang-rt-14-dev g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix binutils
                e2fsprogs clazy wine64 osslsigncode openssl rclone strace unzip dosfstools fusefat
                python3-fusepy fuse apache2 nginx-light libnginx-mod-http-dav-ext lighttpd
                lighttpd-mod-webdav php-cli php-sabre-dav)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Every compile and link goes through scripts/slot: under the test command the checks'
# builds share the cores through it; elsewhere it runs the compiler at once.
SLOT_LAUNCHERS=(-DCMAKE_CXX_COMPILER_LAUNCHER="$ROOT/scripts/slot"
                -DCMAKE_CXX_LINKER_LAUNCHER="$ROOT/scripts/slot")

# The sanitizer builds: -O1, as the sanitizers advise; it builds in half the time of -O2.
SANITIZER_FLAGS=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${SLOT_LAUNCHERS[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
}
