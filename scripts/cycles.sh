#!/usr/bin/env bash
# Runs the cycle tests long: open/close of a port and load/unload of the library (with and
# without FreeSmsRes), COUNT cycles each (default 1000), on the eight simulated modems at
# once, for each preset named (default linux). Each test prints the descriptors or handles,
# threads, resident memory and heap in use before and after its cycles.
#
#   scripts/cycles.sh [COUNT] [PRESET...]     e.g. scripts/cycles.sh 1000 linux win64
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
count=${1:-1000}
shift || true
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux)

"$top/scripts/setup-machine.sh"
logs=$top/build/test-logs
mkdir -p "$logs"
failed=()
for preset in "${presets[@]}"; do
  echo "=== $preset: $count cycles of each kind"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  log=$logs/cycles-$preset.log
  if MORVIK_CYCLES=$count ctest --preset "$preset" -R '^engine_e2e_cycles_' -j 3 -V >"$log" 2>&1 </dev/null; then
    status=passed
  else
    status=FAILED
    failed+=("$preset")
  fi
  # The figures, without CTest's line prefixes; the whole output stays in the log.
  sed -n -E 's/^[0-9]+: //; /cycles on|^  (before|after|allowed)|Failure|Expected|Which is/p' "$log"
  echo "=== $preset: cycles $status (log: $log)"
done
[ ${#failed[@]} -eq 0 ] || { echo "FAILED presets: ${failed[*]}"; exit 1; }
