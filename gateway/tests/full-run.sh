#!/usr/bin/env bash
# The long run, for the figures: two gateways on one PostgreSQL queue with 4 simulated
# modems each (one refusing for a temporary cause, one mute), 2,000 rows, one gateway
# killed with SIGKILL in the middle and started again, the server restarted in the middle.
#   gateway/tests/full-run.sh [BUILD_DIR] [SUBMIT_MS]    (default build/linux, 500 ms)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/linux}
submit=${2:-500}
exec python3 "$root/gateway/tests/gateway_run.py" --gateway "$build/gateway/morvik-gateway" \
  --library "$build/lib/libmorvik.so.1" --sim "$build/tools/modemsim/morvik-modemsim" \
  --db postgresql --gateways 2 --modems 4 --rows 2000 --submit-ms "$submit" --kill --db-restart --bound 1800
