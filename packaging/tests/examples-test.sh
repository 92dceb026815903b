#!/usr/bin/env bash
# Builds the example hosts against an install prefix, as a user of the package does, and
# runs each against the simulated modem from a host folder with its own copy of the library.
#   with-modemsim.sh --sim SIM -- examples-test.sh linux PREFIX LIBDIR
#       CMake (find_package) for the C and C++ examples, pkg-config for the C one
#   with-modemsim.sh --sim SIM --links DIR -- examples-test.sh windows PREFIX TOOLCHAIN
#       mingw-w64 with find_package, run under Wine
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
platform=$1 prefix=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
host=$work/host
mkdir -p "$host"

cmake_args=(-S "$top/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix")
if [ "$platform" = linux ]; then
  libdir=$3
  cmake "${cmake_args[@]}" >"$work/log" 2>&1 && cmake --build "$work/cmake" >>"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  cc -std=c99 -Wall -Wextra -Werror -o "$work/send-pkgconfig" "$top/examples/c/send.c" \
    $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs morvik)
  cp -L "$prefix/$libdir/libmorvik.so.1" "$host/"
  device=${MORVIK_SIM_DEVICES#1=}
  printf '[Devices]\nCOM1=%s\n' "${device%%;*}" >"$host/Morvik.ini"
  # The copy beside Morvik.ini, not the prefix's, is the one the programs load.
  export LD_LIBRARY_PATH=$host
  programs=("$work/cmake/send" "$work/cmake/send-cpp" "$work/send-pkgconfig")
  run=()
else
  toolchain=$3
  cmake "${cmake_args[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$work/log" 2>&1 &&
    cmake --build "$work/cmake" >>"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  cp "$prefix/bin/Morvik.dll" "$work/cmake/send.exe" "$work/cmake/send-cpp.exe" "$host/"
  : >"$host/Morvik.ini"
  programs=(send.exe send-cpp.exe)
  run=("$top/cmake/wine-run.sh")
fi

cd "$host"
failed=0
for program in "${programs[@]}"; do
  name=${program##*/}
  text="Hello from the example ${name%.exe}"
  before=$(grep -c '"type":"sms"' "$MORVIK_SIM_RECORD" || true)
  if ! "${run[@]}" "$program" 0 +4915551234567 "$text" 4; then
    echo "FAIL $name exited with an error"; failed=$((failed + 1)); continue
  fi
  got=$(grep '"type":"sms"' "$MORVIK_SIM_RECORD" | tail -n +$((before + 1)) | grep -c "\"text\":\"$text\"" || true)
  if [ "$got" -eq 1 ]; then echo "ok $name"; else echo "FAIL $name: the modem did not get \"$text\""; failed=$((failed + 1)); fi
done
echo "$(( ${#programs[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
