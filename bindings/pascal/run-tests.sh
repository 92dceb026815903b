#!/usr/bin/env bash
# Builds the Pascal test in Delphi mode with Free Pascal against an install prefix and runs
# it in a host folder that holds the library and its Morvik.ini.
#   with-modemsim.sh --sim SIM -- run-tests.sh linux PREFIX LIBDIR
#   with-modemsim.sh --sim SIM --links DIR -- run-tests.sh win32|win64 PREFIX TOOLDIR
# The Windows forms cross-build with fpc-windows.sh (kept in TOOLDIR) and run under Wine
# (cmake/wine-run.sh), where the simulator's links are COM1 and up.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
target=$1 prefix=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-pascal.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=(-Mdelphi -vew -FE"$work" -FU"$work" -Fu"$here" "$here/tests/MorvikTest.dpr")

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
else
  tools=$3
  "$here/fpc-windows.sh" "$target" "$tools"
  "$tools/ppc" -T"$target" -n -Fu"$tools/units" "${build[@]}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
  cp "$prefix/bin/Morvik.dll" "$work/"
  : >"$work/Morvik.ini"
  cd "$work"
  "$top/cmake/wine-run.sh" MorvikTest.exe "Z:$MORVIK_SIM_RECORD"
fi
