#!/usr/bin/env bash
# Runs every test of the project on a fresh Debian 12 machine: installs what is missing,
# then configures, builds and runs CTest for each preset (the 64- and 32-bit DLL under
# Wine, native, both sanitizers, and the fuzz targets for 30 s each, last, when the builds
# are done). Usage: scripts/test.sh [preset...]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

"$top/scripts/setup-machine.sh"

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  # The Wine suites go first: their tests share the prefix's COM links and so run one at a
  # time, the longest stretch of the run, which the other builds and suites then overlap.
  presets=(win64 win32 linux linux-asan linux-tsan fuzz)
fi

jobs=$(nproc)
test_jobs=$(( jobs * 2 ))
[ "$test_jobs" -lt 4 ] && test_jobs=4

logs=$top/build/test-logs
mkdir -p "$logs"
failed=()

# The suites mostly wait on modems and timers, so each preset's suite starts as soon as its
# build is done and runs while the next presets build and test; all are awaited at the end.
test_pids=()
test_presets=()
finish_tests() {
  local i
  for i in "${!test_pids[@]}"; do
    if wait "${test_pids[$i]}"; then
      status=passed
    else
      status=FAILED
      failed+=("${test_presets[$i]}")
    fi
    echo "=== ${test_presets[$i]}: tests $status"
    cat "$logs/${test_presets[$i]}.log"
  done
  test_pids=()
  test_presets=()
}

for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  start=$(date +%s)
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: built in $(( $(date +%s) - start )) s"
    # A suite that runs into its time-out is run once more (Wine has been seen to hang a
    # test program now and then on a loaded 2-core machine); the time-out stays in the log.
    ctest --preset "$preset" -j "$test_jobs" --repeat after-timeout:2 >"$logs/$preset.log" 2>&1 </dev/null &
    test_pids+=($!)
    test_presets+=("$preset")
  else
    echo "=== $preset: build FAILED"
    failed+=("$preset")
  fi
done
finish_tests

if [ ${#failed[@]} -gt 0 ]; then
  # What failed, in short, last: a reader of only the end of a long log sees it.
  echo "=== what failed"
  for preset in "${failed[@]}"; do
    [ -f "$logs/$preset.log" ] || continue
    echo "--- $preset"
    grep -E '\*\*\*(Failed|Timeout|Exception)|\[  (FAILED|TIMEOUT) \]|: Failure$|^(Value of|Expected|  Actual|Which is)|with-modemsim\.sh:|^wine: |AddressSanitizer|ThreadSanitizer|Segmentation|No space' \
      "$logs/$preset.log" | head -n 120 || true
  done
  df -h "$top/build" "${TMPDIR:-/tmp}" 2>/dev/null || true
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "All presets passed: ${presets[*]}"
