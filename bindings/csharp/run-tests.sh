#!/usr/bin/env bash
# Builds the C# test with Mono's compiler and runs it in a host folder that holds the
# installed library and its Morvik.ini; a second run, with receiving on, takes a message
# stored on the modem before it starts.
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

printf '[Devices]\nCOM1=%s\n[Receive]\nEnabled=1\n' "$device" >"$work/Morvik.ini"
exec 3<>"/dev/tcp/${MORVIK_SIM_CONTROL%:*}/${MORVIK_SIM_CONTROL##*:}"
printf 'deliver 1 from=+4915123456789 text=Stored%%20for%%20C%%23%%3A%%20Gr%%C3%%BC%%C3%%9Fe coding=ucs2\n' >&3
read -r reply <&3
exec 3>&-
case $reply in OK*) ;; *) echo "simulator: deliver: $reply"; exit 1 ;; esac
mono MorvikTest.exe receiving
