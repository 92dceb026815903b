#!/usr/bin/env bash
# Builds the Pascal test in Delphi mode with Free Pascal against an install prefix and runs
# it in a host folder that holds the library and its Morvik.ini.
#   with-modemsim.sh --sim SIM -- run-tests.sh linux PREFIX LIBDIR
#   with-modemsim.sh --sim SIM --links DIR -- run-tests.sh win32|win64 PREFIX TOOLDIR
# The Windows forms cross-build with fpc-windows.sh (kept in TOOLDIR) and run under Wine
# (cmake/wine-run.sh), where the simulator's links are COM1 and up. A second run, with
# receiving on, takes a message stored on the modem before it starts.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
target=$1 prefix=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-pascal.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=(-Mdelphi -vew -FE"$work" -FU"$work" -Fu"$here" "$here/tests/MorvikTest.dpr")

# A message arrives at the simulated modem, which stores it.
deliver() {
  exec 3<>"/dev/tcp/${MORVIK_SIM_CONTROL%:*}/${MORVIK_SIM_CONTROL##*:}"
  printf 'deliver 1 %s\n' "$1" >&3
  read -r reply <&3
  exec 3>&-
  case $reply in OK*) ;; *) echo "simulator: deliver $1: $reply"; exit 1 ;; esac
}

if [ "$target" = linux ]; then
  libdir=$3
  device=${MORVIK_SIM_DEVICES#1=}
  device=${device%%;*}
  # Linked against the installed libmorvik.so; run with a copy beside it ($ORIGIN).
  fpc -Fl"$prefix/$libdir" '-k-rpath=$ORIGIN' "${build[@]}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
  cp -L "$prefix/$libdir/libmorvik.so.1" "$work/"
  printf '[Devices]\nCOM1=%s\nCOM2=%s/no-device\n' "$device" "$work" >"$work/Morvik.ini"
  cd "$work"
  ./MorvikTest "$MORVIK_SIM_RECORD"
  printf '[Devices]\nCOM1=%s\n[Receive]\nEnabled=1\n' "$device" >"$work/Morvik.ini"
  deliver "from=+4915123456789 text=Stored%20for%20Pascal"
  ./MorvikTest "$MORVIK_SIM_RECORD" receiving
else
  tools=$3
  "$here/fpc-windows.sh" "$target" "$tools"
  "$tools/ppc" -T"$target" -n -Fu"$tools/units" "${build[@]}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
  cp "$prefix/bin/Morvik.dll" "$work/"
  : >"$work/Morvik.ini"
  cd "$work"
  "$top/cmake/wine-run.sh" MorvikTest.exe "Z:$MORVIK_SIM_RECORD"
  printf '[Receive]\r\nEnabled=1\r\n' >"$work/Morvik.ini"
  deliver "from=+4915123456789 text=Stored%20for%20Pascal"
  "$top/cmake/wine-run.sh" MorvikTest.exe "Z:$MORVIK_SIM_RECORD" receiving
fi
