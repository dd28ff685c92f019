#!/usr/bin/env bash
# Fails when the add-on uses anything of the suite that the contract does not offer:
#  1. an include of anything but the add-on's own files and the contract's headers (the
#     headers directly in host/; host/standin/, hostapp/, tests/ ... are the stand-in's);
#  2. a source of the add-on that does not compile against the contract's headers alone;
#  3. a symbol the add-on's module takes from orbalis that host/contract.symbols does not
#     list (a stand-in seam or helper declared in a contract header, say).
#
#   scripts/check-contract.sh [BUILD_DIR]     (the build must have been made)
#   CONTRACT_JOBS=N                           parallel compiles (default: the cores)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${CONTRACT_JOBS:-${SAVRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}}
module="$build/bin/libsavrix.so"
library="$build/bin/liborbalis.so"
for needed in "$build/compile_commands.json" "$module" "$library"; do
  if [ ! -e "$needed" ]; then
    echo "check-contract: $needed is missing; build first" >&2
    exit 2
  fi
done

python3 - "$root" "$build" "$jobs" "$module" "$library" <<'EOF'
import concurrent.futures, json, os, re, shlex, shutil, subprocess, sys, tempfile

root, build, jobs, module, library = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
addon = ("shell", "window", "localbackup", "pages", "widgets", "crashrecover", "cloudbackup", "repair",
         "preview")
contract = sorted(f for f in os.listdir(os.path.join(root, "host"))
                  if f.endswith(".h") and os.path.isfile(os.path.join(root, "host", f)))
failures = []

# 1. Includes.
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
sources = []
for folder in addon:
    for name in sorted(os.listdir(os.path.join(root, folder))):
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.join(root, folder, name)
        sources.append(path)
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                found = include.match(line)
                if not found:
                    continue
                target = found.group(1)
                first = target.split("/")[0]
                if ".." in target.split("/"):
                    ok = False
                elif first == "host":
                    ok = target.count("/") == 1 and target.split("/")[1] in contract
                elif "/" in target:
                    ok = first in addon
                else:  # beside the including file, or a contract header by its bare name
                    ok = (os.path.exists(os.path.join(root, folder, target)) or target in contract
                          or target.endswith(".moc"))
                if not ok:
                    failures.append(f"{os.path.relpath(path, root)}:{number}: includes \"{target}\", "
                                    "which is not the add-on's nor the contract's")

# 2. A compile against the contract's headers alone: a tree with the add-on's folders and
# host/ holding nothing but those headers.
tree = tempfile.mkdtemp(prefix="savrix-contract-")
try:
    os.mkdir(os.path.join(tree, "host"))
    for name in contract:
        shutil.copy(os.path.join(root, "host", name), os.path.join(tree, "host", name))
    for folder in addon + ("resources",):
        if os.path.isdir(os.path.join(root, folder)):
            os.symlink(os.path.join(root, folder), os.path.join(tree, folder))
    with open(os.path.join(build, "compile_commands.json")) as db:
        entries = json.load(db)
    prefixes = tuple(os.path.join(root, folder) + os.sep for folder in addon)
    jobs_to_run = []
    for entry in entries:
        source = entry["file"]
        if not source.startswith(prefixes):
            continue
        words = shlex.split(entry["command"])
        out = []
        skip = False
        for word in words:
            if skip:
                skip = False
                continue
            if word == "-o":
                skip = True
                continue
            if word == "-I" + root:
                word = "-I" + tree
            elif word == "-I" + os.path.join(root, "host"):
                word = "-I" + os.path.join(tree, "host")
            elif word.startswith("-I" + root + os.sep) and not word.startswith("-I" + build):
                failures.append(f"{os.path.relpath(source, root)}: compiled with {word[2:]} "
                                "on its include path")
                continue
            out.append(word)
        # The file itself from the tree, so that its own folder's lookups stay inside it too.
        out = [tree + w[len(root):] if w == source else w for w in out]
        jobs_to_run.append((source, entry["directory"], out + ["-fsyntax-only"]))

    def compile_one(job):
        source, directory, command = job
        # Each compile takes a core of the test command's pool when it runs under it.
        result = subprocess.run([os.path.join(root, "scripts", "slot")] + command, cwd=directory,
                                capture_output=True, text=True)
        return source, result.returncode, result.stderr

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, code, errors in pool.map(compile_one, jobs_to_run):
            if code != 0:
                first = "\n".join(errors.strip().splitlines()[:6])
                failures.append(f"{os.path.relpath(source, root)}: does not compile against the "
                                f"contract's headers alone:\n{first}")
    print(f"check-contract: {len(jobs_to_run)} sources compiled against {len(contract)} contract headers")
finally:
    shutil.rmtree(tree, ignore_errors=True)

# 3. What the module takes from orbalis.
def symbols(path, *flags):
    listing = subprocess.run(["nm", "-D", *flags, path], capture_output=True, text=True, check=True)
    return {line.split()[-1] for line in listing.stdout.splitlines() if line.strip()}

taken = sorted(symbols(module, "--undefined-only") & symbols(library, "--defined-only"))
demangled = subprocess.run(["c++filt"], input="\n".join(taken), capture_output=True, text=True,
                           check=True).stdout.splitlines()
allowed, whole = set(), set()
with open(os.path.join(root, "host", "contract.symbols")) as listing:
    for line in listing:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.endswith("::*"):
            whole.add(line[:-3])
        else:
            allowed.add(line)
classes = whole | {name.rsplit("::", 1)[0] for name in allowed}
moc_made = {"staticMetaObject", "qt_metacall", "qt_metacast", "metaObject", "qt_static_metacall"}

def permitted(symbol):
    for prefix in ("typeinfo for ", "typeinfo name for ", "vtable for "):
        if symbol.startswith(prefix):
            return symbol[len(prefix):] in classes
    name = symbol.split("(")[0]
    if name in allowed:
        return True
    owner, _, member = name.rpartition("::")
    if owner in whole:
        return True
    return owner in classes and (member in moc_made or member == owner.split("::")[-1]
                                 or member == "~" + owner.split("::")[-1])

for symbol in demangled:
    if not permitted(symbol):
        failures.append(f"libsavrix takes {symbol} from orbalis, which the contract does not offer")
print(f"check-contract: {len(demangled)} symbols taken from orbalis")

for failure in failures:
    print(failure)
if failures:
    print(f"check-contract: {len(failures)} problem(s)")
    sys.exit(1)
print("check-contract: the add-on uses the contract alone")
EOF
