#!/usr/bin/env bash
# The library's main job end to end, without hardware: builds the Linux library and tools,
# starts a simulated GSM modem on a pseudo-terminal, sends a message longer than 70 bytes
# through the real shared library (loaded by a small host program), and shows what the modem
# received, decoded, and the library's trace log.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

"$top/scripts/setup-machine.sh" --native

echo "=== Building (preset linux)"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target morvik morvik-modemsim morvik-send >/dev/null

build=${MORVIK_DEMO_BUILD:-$top/build/linux}
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "=== Starting a simulated modem"
"$build/tools/modemsim/morvik-modemsim" --ports 1 --ready-file "$work/sim.ready" \
  --record "$work/record.jsonl" >/dev/null &
sim_pid=$!
for _ in $(seq 1 100); do [ -f "$work/sim.ready" ] && break; sleep 0.1; done
[ -f "$work/sim.ready" ] || { echo "the simulator did not start"; exit 1; }
pty=$(sed -n 's/^COM1=//p' "$work/sim.ready")
echo "COM1 is $pty"

# The host's copy of the library, with its settings file beside it.
cp -L "$build/lib/libmorvik.so.1" "$work/libmorvik.so.1"
cat >"$work/Morvik.ini" <<INI
[Port]
baud=115200
[OutputInfoToFile]
ToFile=1
Override=1
[Devices]
COM1=$pty
INI

text="Grüße aus Morvik: this message is longer than seventy bytes, so it leaves as two SMS."
echo "=== Sending to +4915551234567 on port 0: \"$text\""
"$build/engine/sendsms/morvik-send" --library "$work/libmorvik.so.1" --wait-ms 30000 \
  0 +4915551234567 "$text"

echo
echo "=== What the modem received (decoded by the simulator)"
/usr/bin/python3 - "$work/record.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    if r.get("type") == "command":
        print(f"  command  {r['text']}")
    elif r.get("type") == "sms":
        print(f"  SMS      to {r['number']} (type {r['toa']}), {r['length']} octets, "
              f"answered {r.get('answer')}: \"{r['text']}\"")
PY

echo
echo "=== The trace log MorvikOut.txt"
tr -d '\r' <"$work/MorvikOut.txt"
