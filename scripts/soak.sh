#!/usr/bin/env bash
# Runs the soak (tests/soak) for as long as asked, through the real library and the modem
# simulator, as CTest runs it in CI but with a longer phase of faults:
#
#   scripts/soak.sh [--minutes N] [--seed N] [--preset P] [--keep DIR]
#
#   --minutes N  the phase with faults (default 60); a last stretch without faults, the
#                drain and the checks follow it
#   --seed N     the seed of every random choice (default: a new one, printed)
#   --preset P   linux (default), linux-asan, linux-tsan, win64 or win32 (the DLL under Wine)
#   --keep DIR   keep the run's files there: what was accepted, the outcomes, the trace log
#                and its copy, the simulator's record
#
# Builds the preset first. The figures are the lines that begin with "[soak]"; the whole
# output also goes to build/<preset>/soak-<date>.log. Exit status 0 when every check held.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minutes=60 seed= preset=linux keep=
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case $minutes in ''|*[!0-9]*) echo "soak.sh: --minutes takes a whole number" >&2; exit 2 ;; esac
[ "$minutes" -gt 0 ] || { echo "soak.sh: --minutes must be at least 1" >&2; exit 2; }

cd "$top"
"$top/scripts/setup-machine.sh" >/dev/null
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"

# The test's own command and environment, as CTest has them.
listing=$(ctest --preset "$preset" -R '^engine_soak$' --show-only=json-v1)
mapfile -d '' -t run < <(python3 -c '
import json, sys
test = json.load(sys.stdin)["tests"][0]
env, workdir = [], ""
for p in test.get("properties", []):
    if p["name"] == "ENVIRONMENT":
        env = p["value"]
    elif p["name"] == "WORKING_DIRECTORY":
        workdir = p["value"]
sys.stdout.write("\0".join([workdir, str(len(env))] + env + test["command"]) + "\0")
' <<<"$listing")
workdir=${run[0]}
count=${run[1]}
environment=("${run[@]:2:$count}")
command=("${run[@]:$((2 + count))}")

log=$top/build/$preset/soak-$(date +%Y%m%d-%H%M%S).log
environment+=("MORVIK_SOAK_SECONDS=$((minutes * 60))")
[ -n "$seed" ] && environment+=("MORVIK_SOAK_SEED=$seed")
[ -n "$keep" ] && environment+=("MORVIK_SOAK_KEEP=$(mkdir -p "$keep" && cd "$keep" && pwd)")

echo "soak: $preset, $minutes minutes of faults; output in $log"
cd "${workdir:-$top/build/$preset}"
set +e
env "${environment[@]}" "${command[@]}" 2>&1 | tee "$log" | grep --line-buffered '^\[soak\]\|FAILED\|Failure'
status=${PIPESTATUS[0]}
exit "$status"
