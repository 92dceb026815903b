#!/usr/bin/env bash
# Makes (once) the Wine prefix of the tests in DIR/prefix and starts a persistent wineserver.
# COM1..COM32 are mapped to DIR/ports/COM1..COM32; the links start out pointing nowhere.
set -euo pipefail

dir=$1
export WINEPREFIX=$dir/prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$dir/ports"

exec 9>"$dir/.prefix.lock"
flock 9

if [ ! -f "$dir/.prefix-ready-2" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null 9>&-
  reg=$dir/ports.reg
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in $(seq 1 32); do
      printf '"COM%d"="%s"\r\n' "$n" "$(printf '%s' "$dir/ports/COM$n" | sed 's/\\/\\\\/g')"
    done
    # A program that crashes ends with a backtrace on stderr instead of waiting on a crash
    # dialog that no one can see.
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
  } >"$reg"
  wine regedit /S "$reg" >/dev/null 2>&1 </dev/null 9>&-
  wineserver -w 9>&-
  touch "$dir/.prefix-ready-2"
fi

# A running server is reused (-p then fails at once); a new one stays for 60 s after its
# last client, and Wine's background services are started with their output on /dev/null
# so that they hold no test's output open.
if wineserver -p60 >/dev/null 2>&1 </dev/null 9>&-; then
  wine cmd /c exit >/dev/null 2>&1 </dev/null 9>&- || true
fi
