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

# A control command to the simulator; its reply must be OK.
sim() {
  local reply
  exec 3<>"/dev/tcp/${MORVIK_SIM_CONTROL%:*}/${MORVIK_SIM_CONTROL##*:}"
  printf '%s\n' "$1" >&3
  read -r reply <&3
  exec 3<&-
  [ "${reply%$'\r'}" = OK ] || { echo "FAIL the simulator answered \"$reply\" to $1"; return 1; }
}

# check PROGRAM STATUS LINE ARGS...: the program exits with STATUS, its last line of output
# being LINE (the outcome it read).
check() {
  local program=$1 status=$2 line=$3 output code=0 last
  shift 3
  output=$("${run[@]}" "$program" "$@") || code=$?
  last=$(printf '%s\n' "$output" | tail -n 1 | tr -d '\r')
  if [ "$code" -ne "$status" ] || [ "$last" != "$line" ]; then
    echo "FAIL ${program##*/} $*: exit status $code (expected $status), printed:"
    printf '%s\n' "$output"
    return 1
  fi
}

cd "$host"
failed=0
for program in "${programs[@]}"; do
  name=${program##*/}
  text="Hello from the example ${name%.exe}"
  before=$(grep -c '"type":"sms"' "$MORVIK_SIM_RECORD" || true)
  check "$program" 0 "message 1 on port 0: sent, 1 of 1 pieces sent" 0 +4915551234567 "$text" 60 ||
    { failed=$((failed + 1)); continue; }
  got=$(grep '"type":"sms"' "$MORVIK_SIM_RECORD" | tail -n +$((before + 1)) | grep -c "\"text\":\"$text\"" || true)
  if [ "$got" -eq 1 ]; then echo "ok $name"; else echo "FAIL $name: the modem did not get \"$text\""; failed=$((failed + 1)); fi
done

# Messages that do not go: refused by the modem (the C host), and given up on while the
# modem stays silent, which FreeSmsRes cuts off (the C++ host).
c=${programs[0]} cpp=${programs[1]}
if sim "answers 1 cms:500" &&
   check "$c" 1 "message 1 on port 0: refused by the modem, 0 of 1 pieces sent, cause 500" 0 +4915551234567 Refused 60
then echo "ok ${c##*/}, refused"; else failed=$((failed + 1)); fi
if sim "answers 1 silent" && check "$cpp" 1 \
     "message 1 on port 0: cut off before the modem answered (it may have sent it), 0 of 1 pieces sent" \
     0 +4915551234567 Unanswered 5
then echo "ok ${cpp##*/}, cut off"; else failed=$((failed + 1)); fi

echo "$(( ${#programs[@]} + 2 - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
