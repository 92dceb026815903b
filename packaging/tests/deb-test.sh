#!/usr/bin/env bash
# The Debian package as a user gets it: built by packaging/make-deb.sh, installed with dpkg
# into a scratch root (its own package database, not the machine's), then the C example
# builds with pkg-config against it and the installed tools run.
#   deb-test.sh BUILD_DIR
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

deb=$(MORVIK_JOBS=2 "$top/packaging/make-deb.sh" "$build")
echo "built $deb"

root=$work/root admin=$work/admin
mkdir -p "$root" "$admin/info" "$admin/updates"
: >"$admin/status"
: >"$admin/available"
# The scratch database knows no libc: the dependencies are the machine's own.
dpkg --root="$root" --admindir="$admin" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" --admindir="$admin" -L morvik

pc=$(find "$root/usr/lib" -name morvik.pc)
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=${pc%/*} pkg-config --cflags --libs morvik)
echo "pkg-config --cflags --libs morvik: $flags"
cc -std=c99 -Wall -Wextra -Werror -o "$work/send" "$top/examples/c/send.c" $flags
readelf -d "$work/send" | grep -q 'NEEDED.*\[libmorvik\.so\.1\]' || { echo "FAIL: send does not need libmorvik.so.1"; exit 1; }

"$root/usr/bin/morvik-send" --help | head -n 1
pdu=$("$root/usr/bin/morvik-pdu" +123456789 Hi)
[ "$pdu" = "017 001100099121436587F90008010400480069" ] || { echo "FAIL: morvik-pdu printed $pdu"; exit 1; }
echo "deb passed"
