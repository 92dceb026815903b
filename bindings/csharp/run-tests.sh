#!/usr/bin/env bash
# Builds the C# test with Mono's compiler and runs it in a host folder that holds the
# installed library and its Morvik.ini.
#   with-modemsim.sh --sim SIM -- run-tests.sh LIBRARY
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
library=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-csharp.XXXXXX")
trap 'rm -rf "$work"' EXIT

device=${MORVIK_SIM_DEVICES#1=}
device=${device%%;*}
cp -L "$library" "$work/libmorvik.so.1"
printf '[Devices]\nCOM1=%s\nCOM2=%s/no-device\n' "$device" "$work" >"$work/Morvik.ini"

mcs -nologo -warnaserror -out:"$work/MorvikTest.exe" "$here/Morvik.cs" "$here/tests/MorvikTest.cs"
cd "$work"
mono MorvikTest.exe
