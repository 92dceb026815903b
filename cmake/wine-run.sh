#!/usr/bin/env bash
# Runs a Windows test program under Wine in the project's test prefix.
#
# The prefix (MORVIK_WINE_DIR/prefix, default build/wine/prefix; each build of the tests sets
# its own) is made on first use: every
# COM port is mapped to MORVIK_WINE_DIR/ports/COMn, a link that a test points at a modem
# simulator's pseudo-terminal, so that no test can ever reach a real serial device. A
# persistent wineserver keeps each test program's start cheap.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_dir=${MORVIK_WINE_DIR:-$here/../build/wine}
mkdir -p "$wine_dir"
wine_dir=$(cd "$wine_dir" && pwd)

export WINEPREFIX=$wine_dir/prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export MORVIK_WINE_PORTS=$wine_dir/ports

"$here/wine-prefix.sh" "$wine_dir"

# The pseudo-terminal shim gives a pty the modem-control lines of a null-modem cable.
shim_dir=${MORVIK_PTY_SHIM_DIR:-$wine_dir/shim}
if [ -f "$shim_dir/x86_64-linux-gnu/shim.so" ]; then
  export LD_PRELOAD="$shim_dir/\$LIB/shim.so${LD_PRELOAD:+:$LD_PRELOAD}"
fi

# Under load Wine now and then fails to start a program at all ("Application could not be
# started ... ShellExecuteEx failed", printed on stdout by Wine's launcher), before any of its
# code runs: that start is tried once more. Everything else, the program's own failures
# included, stands as it came.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
set +e
wine "$@" | tee "$out"
rc=${PIPESTATUS[0]}
set -e
if [ "$rc" -ne 0 ] && head -n 3 "$out" | grep -q 'ShellExecuteEx failed'; then
  echo "wine-run: Wine did not start $1; trying once more" >&2
  sleep 1
  rm -f "$out"
  exec wine "$@"
fi
exit "$rc"
