#!/usr/bin/env bash
# The Debian packages as a user gets them: built by packaging/make-deb.sh, checked by
# lintian (no error), installed with dpkg into a scratch root (its own package database,
# not the machine's), each with its copyright and changelog; then the C example builds
# with pkg-config against them and the installed tools run.
#   deb-test.sh BUILD_DIR
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

mapfile -t debs < <(MORVIK_JOBS=2 "$top/packaging/make-deb.sh" "$build")
printf 'built %s\n' "${debs[@]}"
packages=(libmorvik1 libmorvik-dev morvik-tools)
[ ${#debs[@]} -eq ${#packages[@]} ] || { echo "FAIL: ${#debs[@]} packages, not ${#packages[@]}"; exit 1; }

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "${debs[@]}" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log"
  if grep -q '^E:' "$work/lintian.log"; then echo "FAIL: lintian reports errors"; exit 1; fi
else
  echo "lintian is not installed (scripts/setup-machine.sh installs it): not run"
fi

root=$work/root admin=$work/admin
mkdir -p "$root" "$admin/info" "$admin/updates"
: >"$admin/status"
: >"$admin/available"
# The scratch database knows no libc: the dependencies are the machine's own.
dpkg --root="$root" --admindir="$admin" --force-depends --force-script-chrootless -i "${debs[@]}" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }
for package in "${packages[@]}"; do
  dpkg --root="$root" --admindir="$admin" -L "$package"
  for file in copyright changelog.Debian.gz; do
    [ -f "$root/usr/share/doc/$package/$file" ] || { echo "FAIL: $package lacks /usr/share/doc/$package/$file"; exit 1; }
  done
done
# The library alone is in the runtime package; the link to it for linkers in the dev one.
dpkg --root="$root" --admindir="$admin" -L libmorvik1 | grep -q '/libmorvik\.so\.1$' ||
  { echo "FAIL: libmorvik1 lacks libmorvik.so.1"; exit 1; }
dpkg --root="$root" --admindir="$admin" -L libmorvik1 | grep -qE '/libmorvik\.so$|\.h$|\.pc$' &&
  { echo "FAIL: libmorvik1 holds development files"; exit 1; }
dpkg --root="$root" --admindir="$admin" -L libmorvik-dev | grep -q '/libmorvik\.so$' ||
  { echo "FAIL: libmorvik-dev lacks the libmorvik.so link"; exit 1; }

pc=$(find "$root/usr/lib" -name morvik.pc)
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=${pc%/*} pkg-config --cflags --libs morvik)
echo "pkg-config --cflags --libs morvik: $flags"
cc -std=c99 -Wall -Wextra -Werror -o "$work/send" "$top/examples/c/send.c" $flags
readelf -d "$work/send" | grep -q 'NEEDED.*\[libmorvik\.so\.1\]' || { echo "FAIL: send does not need libmorvik.so.1"; exit 1; }

"$root/usr/bin/morvik-send" --help | head -n 1
"$root/usr/bin/morvik-receive" --help | head -n 1
pdu=$("$root/usr/bin/morvik-pdu" +123456789 Hi)
[ "$pdu" = "017 001100099121436587F90008010400480069" ] || { echo "FAIL: morvik-pdu printed $pdu"; exit 1; }
MANWIDTH=80 man -l "$root/usr/share/man/man1/morvik-send.1.gz" >"$work/man.txt"
head -n 4 "$work/man.txt"
echo "deb passed"
