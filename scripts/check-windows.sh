#!/usr/bin/env bash
# Compiles every C++ source of the build as Windows would, syntax only: each file of the
# compile commands with its own defines and include folders, plus the Windows-only files
# that the Linux build leaves out, by MinGW against the Qt headers at hand. Q_OS_WIN
# branches are compiled nowhere else. The Win32 layer itself must also be free of warnings,
# and its tests (tests/win32/, no Qt) run under Wine.
#
#   scripts/check-windows.sh [BUILD_DIR]     (the build must have been configured)
#   SAVRIX_WINDOWS_ONLY="a.cpp b.cpp" scripts/check-windows.sh   only those files
source "$(dirname "$0")/common.sh"
root=$ROOT
build=${1:-$root/build}
jobs=$JOBS
# The posix-threads flavour: the default win32 one has no std::mutex (MSVC has).
compiler=x86_64-w64-mingw32-g++-posix

echo "== Win32 layer at -Werror"
"$compiler" -std=c++17 -Wall -Wextra -Werror -fsyntax-only "$root/shell/platform_win32.cpp"

echo "== every source"
# libcurl's headers sit in the system's own include folder, which MinGW must not see whole:
# a folder of the build that holds only them stands in (they are the same for Windows).
curl_headers="$build/windows-check-include"
rm -rf "$curl_headers"
mkdir -p "$curl_headers"
for dir in "/usr/include/$(gcc -print-multiarch 2>/dev/null)" /usr/include; do
  if [ -f "$dir/curl/curl.h" ]; then ln -s "$dir/curl" "$curl_headers/curl"; break; fi
done
# The zip library's headers include zlib's, and the XML check includes expat's, which MinGW
# lacks here: those headers are portable C, so the host's copies stand in for the Windows
# build's (looked at last).
zlib_dir="$build/mingw-zlib"
mkdir -p "$zlib_dir"
for h in zlib.h zconf.h expat.h expat_external.h; do
  [ -e /usr/include/$h ] && ln -sf /usr/include/$h "$zlib_dir/$h"
done
python3 - "$root" "$build/compile_commands.json" "$compiler" "$jobs" "$zlib_dir" "$curl_headers" <<'EOF'
import concurrent.futures, json, os, shlex, subprocess, sys

root, database, compiler, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
zlib_dir = sys.argv[5]
extra_includes = ["-isystem", sys.argv[6]]
# Each compile takes a core of the test command's pool when it runs under it.
slot = os.path.join(root, "scripts", "slot")
# Folders of our own sources; the fuzz targets are libFuzzer (clang, Linux) only.
own = ("shell", "window", "localbackup", "pages", "widgets", "crashrecover", "cloudbackup",
       "repair", "host", "hostapp", "tools", "bench", "tests", "preview", "docmaker")

def flags_of(command):
    """The defines, include folders and language level of one compile command."""
    args = shlex.split(command)
    kept, i = [], 0
    while i < len(args):
        a = args[i]
        if a in ("-I", "-isystem", "-D", "-include"):
            kept += [a, args[i + 1]]
            i += 2
            continue
        if a.startswith(("-I", "-D", "-std=")):
            kept.append(a)
        i += 1
    return kept

entries = json.load(open(database))
jobs_list, by_folder = [], {}
for e in entries:
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    # The POSIX side of the platform layer is to Windows what its Windows files are to Linux.
    if not path.endswith(".cpp") or path.endswith("_posix.cpp"):
        continue
    flags = flags_of(e["command"] if "command" in e else shlex.join(e["arguments"]))
    jobs_list.append((path, flags))
    by_folder.setdefault(os.path.dirname(path), flags)

# Sources that the Linux build leaves out (the Windows files): compiled with the flags of
# another file of their folder.
built = {p for p, _ in jobs_list}
for folder in own:
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for f in files:
            path = os.path.join(dirpath, f)
            if (f.endswith(".cpp") and not f.endswith("_posix.cpp") and path not in built
                    and dirpath in by_folder):
                jobs_list.append((path, by_folder[dirpath]))

only = [os.path.abspath(p) for p in os.environ.get("SAVRIX_WINDOWS_ONLY", "").split()]
if only:
    jobs_list = [j for j in jobs_list if j[0] in only]

def check(job):
    path, flags = job
    cmd = [slot, compiler, "-fsyntax-only", "-Wno-attributes"] + flags + extra_includes + ["-idirafter", zlib_dir, path]
    run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return path, run.returncode, run.stdout

failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for path, code, out in pool.map(check, jobs_list):
        if code != 0:
            failed += 1
            print(f"-- {os.path.relpath(path, root)}")
            print(out, end="")
print(f"{len(jobs_list) - failed} of {len(jobs_list)} sources compile for Windows")
sys.exit(1 if failed else 0)
EOF

# The Win32 layer run for real: its tests, linked statically with it, under Wine in a
# throwaway prefix of the build folder, without a display.
echo "== Win32 layer tests under Wine"
wine=$(command -v wine64 || true)
# Debian's wine64 package puts its loader beside its wineserver, off PATH.
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine64 is not installed"; exit 1; }
wineserver=$(command -v wineserver || true)
[ -x "$(dirname "$wine")/wineserver" ] && wineserver="$(dirname "$wine")/wineserver"
[ -n "$wineserver" ] || { echo "wineserver is not installed"; exit 1; }
# Wine names Unix files in the locale's character set: under the POSIX locale of a bare
# container (no LANG) it cannot make a folder with Chinese letters. C.UTF-8 is always there.
export LC_ALL=C.UTF-8
# Wine takes only an absolute prefix.
out="$(cd "$build" && pwd)/win32-tests"
export WINEPREFIX="$out/prefix" WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY=
# No Mono or Gecko: their installers would ask through a window.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix is a few hundred MB: gone when the check ends, however it ends.
drop_prefix() {
  [ -d "$WINEPREFIX" ] || return 0
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap drop_prefix EXIT
drop_prefix
rm -rf "$out"
mkdir -p "$out"

tests="$root/tests/win32"
flags=(-std=c++17 -O1 -g -Wall -Wextra -Werror -municode -static -I"$root")
x86_64-w64-mingw32-windres "$tests/version.rc" -O coff -o "$out/version.o"
build_part() { # OUTPUT SOURCES...: each helper at once, the test program with the layer
  local output=$1
  shift
  "$compiler" "${flags[@]}" "$@" -o "$out/$output" -lshell32 -lversion -lwintrust -lcrypt32
}
build_part tst_win32.exe "$tests/tst_win32.cpp" "$root/shell/platform_win32.cpp" &
build_part argsecho.exe "$tests/argsecho.cpp" "$out/version.o" -mwindows &
build_part mutexholder.exe "$tests/mutexholder.cpp" &
build_part probe.dll "$tests/probe.cpp" -shared &
for part in 1 2 3 4; do wait -n; done
# A copy of argsecho.exe signed with a throwaway certificate, and one changed after signing.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Savrix test signer" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$out/signer.key" -out "$out/signer.pem" 2>/dev/null
openssl x509 -in "$out/signer.pem" -outform DER -out "$out/signer.der"
osslsigncode sign -certs "$out/signer.pem" -key "$out/signer.key" -h sha256 \
  -in "$out/argsecho.exe" -out "$out/signed.exe" >/dev/null
python3 - "$out/signed.exe" "$out/tampered.exe" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[0x1000] ^= 0xff  # in the code, which the signature's digest covers
open(sys.argv[2], "wb").write(data)
EOF

# A hang (a dialog nobody answers) fails the check instead of stalling it.
run_wine() { timeout --kill-after=10 "$1" "$wine" "${@:2}"; }
run_wine 180 wineboot -i >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log"; exit 1; }
# D: a CD-ROM and N: a network drive, so that the fixed-drive list has drives to leave
# out; mountmgr reads their types when the prefix starts again.
mkdir -p "$out/cdrom" "$out/network"
ln -s "$out/cdrom" "$WINEPREFIX/dosdevices/d:"
ln -s "$out/network" "$WINEPREFIX/dosdevices/n:"
# \\savrixhost\share: a folder reached by UNC paths (Wine's dosdevices/unc/SERVER/SHARE).
mkdir -p "$out/share" "$WINEPREFIX/dosdevices/unc/savrixhost"
ln -s "$out/share" "$WINEPREFIX/dosdevices/unc/savrixhost/share"
run_wine 60 reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f >/dev/null
run_wine 60 reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null
timeout 60 "$wineserver" -w
run_wine 300 "$out/tst_win32.exe"
