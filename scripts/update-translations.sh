#!/bin/sh
# Brings the Simplified Chinese translation up to date with the add-on's sources:
# lupdate collects every tr() text into resources/translations/savrix_zh_CN.ts, then the
# glossary (resources/translations/glossary_zh_CN.tsv) fills the unfinished messages.
# Run it after adding or changing a user-visible text; when it lists texts that still
# need a translation, add them to the glossary and run it again. Commit both files.
#
#   scripts/update-translations.sh [--refresh]    (--refresh: glossary wins everywhere)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

lupdate=${LUPDATE:-lupdate}
ts=resources/translations/savrix_zh_CN.ts
glossary=resources/translations/glossary_zh_CN.tsv

# The add-on's own folders; the host stand-in and the demo host are not translated here.
dirs=""
for d in shell window localbackup pages widgets crashrecover cloudbackup repair preview; do
  if [ -d "$d" ]; then dirs="$dirs $d"; fi
done

# shellcheck disable=SC2086 # the folder list is meant to split
"$lupdate" -silent -no-obsolete -locations none -no-ui-lines -extensions cpp,h -I "$root" \
  -target-language zh_CN $dirs -ts "$ts"
python3 resources/tools/fill_ts.py "$@" "$ts" "$glossary"
