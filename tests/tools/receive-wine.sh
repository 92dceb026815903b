#!/usr/bin/env bash
# morvik-receive.exe and Morvik.dll under Wine, against the simulator whose links are the
# COM ports: a message stored on the modem before each run comes out once, tab-separated
# and then as JSON (UTF-8, read from the ANSI code page the library hands over); a run after
# them prints nothing (what was taken is gone from the modem).
#   with-modemsim.sh --sim SIM --links DIR -- receive-wine.sh BINDIR
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-receive-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$bin/Morvik.dll" "$bin/morvik-receive.exe" "$work/"
printf '[Receive]\r\nEnabled=1\r\n' >"$work/Morvik.ini"
cd "$work"

deliver() {
  exec 3<>"/dev/tcp/${MORVIK_SIM_CONTROL%:*}/${MORVIK_SIM_CONTROL##*:}"
  printf 'deliver 1 %s\n' "$1" >&3
  read -r reply <&3
  exec 3>&-
  case $reply in OK*) ;; *) echo "FAIL: simulator: deliver $1: $reply"; exit 1 ;; esac
}

failed=0
# expect NAME EXPECTED ARGS...: the run's standard output, without its CR, is EXPECTED.
expect() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$("$top/cmake/wine-run.sh" morvik-receive.exe "$@" | tr -d '\r') || { echo "FAIL $name: exit status $?"; failed=1; return; }
  if [ "$got" = "$expected" ]; then echo "ok $name"; else printf 'FAIL %s:\n  got      %q\n  expected %q\n' "$name" "$got" "$expected"; failed=1; fi
}

scts=2026-01-02T03:04:05+01:00
deliver "from=+4915123456789 text=Tab%09and%0Aline"
expect "tab-separated" "$(printf 'received\t0\t%s\t+4915123456789\tTab\\tand\\nline' "$scts")" --seconds 0 0
deliver "from=Shop text=Gr%C3%BC%C3%9Fe%20%22quoted%22 coding=ucs2"
expect "JSON" "{\"type\":\"received\",\"port\":0,\"sender\":\"Shop\",\"sent_at\":\"$scts\",\"text\":\"Grüße \\\"quoted\\\"\"}" \
  --json --seconds 0 0
expect "nothing again" "" --seconds 0 0
exit $failed
