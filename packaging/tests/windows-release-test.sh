#!/usr/bin/env bash
# The Windows release folder as a user gets it: made by make-windows-release.sh from the
# win64 and win32 builds, unpacked from its zip; each architecture's morvik-send.exe sends a
# message through the Morvik.dll beside it, under Wine, to the simulated modem.
#   with-modemsim.sh --sim SIM --links DIR -- windows-release-test.sh OUT_DIR
# Skipped (77) when one of the two builds is missing.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$1
for preset in win64 win32; do
  [ -f "$top/build/$preset/bin/Morvik.dll" ] || { echo "no build/$preset: build both Windows presets first"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$top/packaging/make-windows-release.sh" --no-build "$out" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
zip=$(ls "$out"/Morvik-*-windows.zip)
(cd "$work" && cmake -E tar xf "$zip")
folder=$(ls -d "$work"/Morvik-*-windows)

failed=0
for file in README-Windows.txt Morvik.ini include/Morvik.h bindings/python/morvik/__init__.py \
            bindings/csharp/Morvik.cs bindings/pascal/Morvik.pas bindings/vb/Morvik.bas bindings/vb/Morvik.vb \
            examples/c/send.c {x86,x64}/{Morvik.dll,libMorvik.dll.a,Morvik.def,morvik-send.exe,morvik-receive.exe,morvik-pdu.exe}; do
  [ -f "$folder/$file" ] || { echo "FAIL missing $file"; failed=$((failed + 1)); }
done
objdump -f "$folder/x86/Morvik.dll" | grep -q 'pei-i386' || { echo "FAIL x86/Morvik.dll is not 32-bit"; failed=$((failed + 1)); }
objdump -f "$folder/x64/Morvik.dll" | grep -q 'pei-x86-64' || { echo "FAIL x64/Morvik.dll is not 64-bit"; failed=$((failed + 1)); }
grep -q 'OpenSms@4' "$folder/x86/Morvik.def" || { echo "FAIL x86/Morvik.def lacks the __stdcall names"; failed=$((failed + 1)); }

# As the README says: the settings beside the DLL, morvik-send run from its folder.
for arch in x86 x64; do
  sed 's/^ToFile=0/ToFile=1/' "$folder/Morvik.ini" >"$folder/$arch/Morvik.ini"
  text="Hello from the $arch release folder"
  if (cd "$folder/$arch" && "$top/cmake/wine-run.sh" morvik-send.exe --wait-ms 60000 0 +4915551234567 "$text"); then
    grep '"type":"sms"' "$MORVIK_SIM_RECORD" | grep -q "\"text\":\"$text\"" ||
      { echo "FAIL $arch: the modem did not get the message"; failed=$((failed + 1)); }
  else
    echo "FAIL $arch: morvik-send.exe failed"; failed=$((failed + 1))
  fi
done
echo "release folder: $(( failed == 0 ? 1 : 0 )) passed, $(( failed == 0 ? 0 : 1 )) failed"
[ "$failed" -eq 0 ]
