#!/usr/bin/env bash
# Runs every test of the project on a fresh Debian 12 machine: installs what is missing,
# then configures, builds and runs CTest for each preset (native, both sanitizers, and the
# 64- and 32-bit DLL under Wine). Usage: scripts/test.sh [preset...]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

"$top/scripts/setup-machine.sh"

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(linux linux-asan linux-tsan win64 win32)
fi

jobs=$(nproc)
test_jobs=$(( jobs * 2 ))
[ "$test_jobs" -lt 4 ] && test_jobs=4

failed=()
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  start=$(date +%s)
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  if ! ctest --preset "$preset" -j "$test_jobs"; then
    failed+=("$preset")
  fi
  echo "=== $preset: $(( $(date +%s) - start )) s"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "All presets passed: ${presets[*]}"
