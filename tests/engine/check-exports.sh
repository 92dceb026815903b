#!/usr/bin/env bash
# Checks the export table of the built library: exactly the twelve functions at ordinals
# 1 to 12, then the later additions.
#   check-exports.sh elf OBJDUMP NM LIBRARY     (Linux: dynamic symbols and SONAME)
#   check-exports.sh pe  OBJDUMP LIBRARY        (Windows: names and ordinals 1..18, no
#                                                 runtime DLL imports beyond the system's)
set -euo pipefail

names=(OpenSms CloseSms GetSmsError GetSmsStatus SendSms SetSmsReadProc SetSmsDevType
       ClearSmsSendBuf ClearSmsRecvBuf CancelSmsSend SetSmsNationalMode FreeSmsRes
       GetSmsOutcome GetSmsPending GetSmsLostOutcomes GetSmsReceived GetSmsReport GetSmsPortState)
fail=0

case $1 in
  elf)
    objdump=$2 nm=$3 lib=$4
    actual=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sort)
    expected=$(printf '%s\n' "${names[@]}" | sort)
    if [ "$actual" != "$expected" ]; then
      echo "FAIL: dynamic symbols of $lib differ from the exported functions:"
      diff <(echo "$expected") <(echo "$actual") || true
      fail=1
    fi
    soname=$("$objdump" -p "$lib" | awk '$1 == "SONAME" {print $2}')
    if [ "$soname" != "libmorvik.so.1" ]; then
      echo "FAIL: SONAME is '$soname', not libmorvik.so.1"
      fail=1
    fi
    ;;
  pe)
    objdump=$2 lib=$3
    dump=$("$objdump" -p "$lib")
    # "[Ordinal/Name Pointer] Table" lists "[index] name"; the ordinal is index + base.
    base=$(echo "$dump" | sed -n 's/^Ordinal Base[[:space:]]*\([0-9][0-9]*\).*/\1/p' | head -n 1)
    table=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
            while read -r index name; do echo "$((index + ${base:-0})) $name"; done | sort -n)
    expected=$(for i in "${!names[@]}"; do echo "$((i + 1)) ${names[$i]}"; done)
    if [ "$table" != "$expected" ]; then
      echo "FAIL: export table of $lib differs (ordinal name):"
      diff <(echo "$expected") <(echo "$table") || true
      fail=1
    fi
    dll_name=$(echo "$dump" | sed -n 's/^Name[[:space:]]*[0-9a-fA-F]*[[:space:]]*//p' | head -n 1)
    if [ "$dll_name" != "Morvik.dll" ]; then
      echo "FAIL: the export directory names '$dll_name', not Morvik.dll"
      fail=1
    fi
    imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for dll in $imports; do
      case $dll in
        libstdc++*|libgcc*|libwinpthread*) echo "FAIL: imports the runtime DLL $dll"; fail=1 ;;
      esac
    done
    ;;
  *) echo "usage: check-exports.sh elf|pe ..." >&2; exit 2 ;;
esac

if [ "$fail" -eq 0 ]; then echo "export table of $(basename "${!#}"): the ${#names[@]} functions"; fi
exit "$fail"
