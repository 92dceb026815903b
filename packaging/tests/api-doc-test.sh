#!/usr/bin/env bash
# docs/api.md against the public header: every exported function and every constant of
# Morvik.h is named in the manual, and the manual's ordinal table gives each function the
# ordinal that the build gives it (the export list of engine/CMakeLists.txt, in order).
#   api-doc-test.sh HEADER API_MD ENGINE_CMAKELISTS
set -euo pipefail

header=$1 doc=$2 engine=$3
functions=$(grep -oE 'MORVIK_CALL [A-Za-z]+\(' "$header" | sed -E 's/MORVIK_CALL ([A-Za-z]+)\(/\1/')
constants=$(grep -oE '^#define MORVIK_[A-Z_]+ [0-9]+' "$header" | awk '{print $2}')
[ -n "$functions" ] && [ -n "$constants" ] || { echo "FAIL: nothing found in $header"; exit 1; }
failed=0
for name in $functions $constants; do
  grep -qE "\\b$name\\b" "$doc" || { echo "FAIL: $name (Morvik.h) is not in $doc"; failed=1; }
done
# The export list: the names with their argument bytes between "set(MORVIK_EXPORTS" and ")".
exports=$(sed -n '/^set(MORVIK_EXPORTS/,/)/p' "$engine" | grep -oE '[A-Za-z]+:[0-9]+' | cut -d: -f1)
# The manual's ordinal table: rows "| <n> | `Name(...)` |".
table=$(grep -oE '^\| [0-9]+ \| `[A-Za-z]+\(' "$doc" | sed -E 's/^\| ([0-9]+) \| `([A-Za-z]+)\(/\1 \2/')
ordinal=1
for name in $exports; do
  grep -qxF "$ordinal $name" <<<"$table" || { echo "FAIL: $doc does not give $name the ordinal $ordinal"; failed=1; }
  ordinal=$((ordinal + 1))
done
[ "$(wc -l <<<"$table")" -eq $((ordinal - 1)) ] || { echo "FAIL: $doc lists $(wc -l <<<"$table") ordinals, the build $((ordinal - 1))"; failed=1; }
[ $failed -eq 0 ] && echo "$(echo $functions | wc -w) functions and $(echo $constants | wc -w) constants of Morvik.h are in $doc"
exit $failed
