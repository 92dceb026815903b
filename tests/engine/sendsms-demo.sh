#!/usr/bin/env bash
# The demo host end to end: morvik-send sends a message longer than 70 bytes through the
# library to a simulated modem; shows the simulator's decoded record and the trace log.
#   with-modemsim.sh --sim SIM -- sendsms-demo.sh MORVIK_SEND LIBRARY
set -euo pipefail

send=$1 library=$2
device=${MORVIK_SIM_DEVICES#1=}
device=${device%%;*}
dir=$(mktemp -d "${TMPDIR:-/tmp}/morvik-demo.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# The library reads Morvik.ini beside its own file: log on, COM1 is the simulated modem,
# every other COM number a path that does not exist.
cp "$library" "$dir/libmorvik.so.1"
{
  printf '[OutputInfoToFile]\nToFile=1\nOverride=1\n[Devices]\nCOM1=%s\n' "$device"
  for n in $(seq 2 32); do printf 'COM%d=%s/no-device\n' "$n" "$dir"; done
} >"$dir/Morvik.ini"

text="Hello from Morvik. This text is longer than seventy bytes, so it goes as two messages."
status=0
"$send" --library "$dir/libmorvik.so.1" --wait-ms 60000 0 +4915551234567 "$text" || status=$?

echo "--- what the simulated modem received (decoded)"
grep '"type":"sms"' "$MORVIK_SIM_RECORD" || true
echo "--- the trace log"
tr -d '\r' <"$dir/MorvikOut.txt"

[ "$status" -eq 0 ] || { echo "FAIL: morvik-send exited with $status"; exit 1; }
ok=$(grep '"type":"sms"' "$MORVIK_SIM_RECORD" | grep -c '"ok":true' || true)
[ "$ok" -eq 2 ] || { echo "FAIL: expected two well-formed messages, got $ok"; exit 1; }
received=$(grep '"type":"sms"' "$MORVIK_SIM_RECORD" | sed 's/.*"text":"\([^"]*\)".*/\1/' | tr -d '\n')
[ "$received" = "$text" ] || { echo "FAIL: the pieces give '$received'"; exit 1; }
echo "demo passed: two messages, the whole text"
