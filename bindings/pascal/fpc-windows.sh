#!/usr/bin/env bash
# Makes Debian's Free Pascal build Windows programs: the run-time units that a console
# program in Delphi mode needs, compiled from Debian's fpc-source for win64 or win32, and
# for win32 a compiler for i386 (Debian's amd64 fpc generates x86_64 code only).
#   fpc-windows.sh win32|win64 DIR
# Leaves DIR/ppc (the compiler to call) and DIR/units (for -Fu). About 5 s; kept in DIR.
set -euo pipefail

target=$1 dir=$2
version=$(fpc -iV)
source=/usr/share/fpcsrc/$version
messages=/usr/lib/x86_64-linux-gnu/fpc/$version/msg/errore.msg
[ -d "$source/rtl" ] || { echo "fpc-windows.sh: no $source (package fpc-source)" >&2; exit 1; }
[ -f "$dir/ready" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir/units" "$dir/compiler"

if [ "$target" = win32 ]; then
  (cd "$source/compiler" &&
   fpc -dI386 -dEXTERN_MSG -Fui386 -Fusystems -Fux86 -Fii386 -Fix86 -Fi. -Fu. -O2 -Sg \
       -FU"$dir/compiler" -o"$dir/ppc" pp.pas >"$dir/compiler.log" 2>&1) ||
    { cat "$dir/compiler.log" >&2; exit 1; }
  cp "$messages" "$dir/"   # an i386 compiler reads its messages from its own folder
  cpu=i386 sysinit=sysinitpas.pp
else
  ln -s "$(command -v fpc)" "$dir/ppc"
  cpu=x86_64 sysinit=sysinit.pp
fi

rtl=$source/rtl
options=(-T"$target" -n -FU"$dir/units" -Fu"$dir/units" -Fi"$rtl/inc" -Fi"$rtl/$cpu" -Fi"$rtl/x86_64"
         -Fi"$rtl/win" -Fi"$rtl/$target" -Fi"$rtl/objpas")
for unit in "$rtl/$target/system.pp" "$rtl/objpas/objpas.pp" "$rtl/$target/$sysinit" "$rtl/inc/fpintres.pp"; do
  extra=()
  [ "${unit##*/}" = system.pp ] && extra=(-Us -Sg)
  (cd "$rtl/$target" && "$dir/ppc" "${options[@]}" "${extra[@]}" "$unit" >"$dir/rtl.log" 2>&1) ||
    { cat "$dir/rtl.log" >&2; exit 1; }
done
touch "$dir/ready"
