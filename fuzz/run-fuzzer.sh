#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time and prints its figures.
#
#   run-fuzzer.sh TARGET SEEDS WORK SECONDS [LIBFUZZER OPTIONS...]
#
# The target reads its seed corpus SEEDS (never written) and WORK/corpus, where it keeps
# the inputs that found new paths, so that later runs start from what earlier ones learnt.
# An input that breaks a check or trips a sanitizer lands in WORK/artifacts/ and is shown.
set -uo pipefail

target=$1 seeds=$2 work=$3 seconds=$4
shift 4
name=$(basename "$target")
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/last-run.log
: >"$work/started"

nice -n 10 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds" >"$log" 2>&1 </dev/null
rc=$?

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
inputs=$(find "$work/corpus" -type f | wc -l)
echo "$name: ${execs:-?} executions in $seconds s (${speed:-?}/s), ${coverage:-cov: ?}, corpus $inputs inputs, exit $rc"
if [ "$rc" -ne 0 ]; then
  echo "--- $name: the end of its output ($log)"
  tail -n 60 "$log"
  find "$work/artifacts" -type f -newer "$work/started" | sort | while read -r artifact; do
    echo "--- $artifact (first 512 bytes):"
    od -A d -c "$artifact" | head -n 32
  done
fi
exit "$rc"
