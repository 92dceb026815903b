#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer + UBSan) and runs
# them all side by side for SECONDS each (default 30, what CI runs).
#
#   scripts/fuzz.sh [SECONDS] [CTEST ARGS...]     e.g. scripts/fuzz.sh 600, scripts/fuzz.sh 60 -R Settings
#
# Each target keeps the inputs that found new paths in build/fuzz/fuzz-work/<target>/corpus,
# so that a later run starts from there; an input that breaks a check or trips a sanitizer
# lands in build/fuzz/fuzz-work/<target>/artifacts and the run fails. Reproduce one with
#   build/fuzz/fuzz/<target> <artifact>
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
seconds=${1:-30}
shift || true

"$top/scripts/setup-machine.sh" --fuzz
cmake --preset fuzz -DMORVIK_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz -j 16 "$@"
