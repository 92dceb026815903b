#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the demo need, when they
# are missing. Runs as root (or through sudo); safe to run again.
set -euo pipefail

native=(cmake ninja-build g++ make googletest python3 procps netcat-openbsd socat)
# The gateway service: its two databases, and a PostgreSQL server for its tests.
gateway=(libsqlite3-dev libpq-dev postgresql)
fuzz=(cmake ninja-build clang libclang-rt-14-dev llvm)
# The bindings' tests and the packages: Mono's C# compiler, Free Pascal (its sources give
# the Windows run-time units), pytest in a virtual environment, pkg-config, dpkg-shlibdeps,
# lintian for the Debian packages, man for their manual pages.
bindings=(mono-mcs fp-compiler fp-units-rtl fpc-source python3-pytest python3-venv python3-setuptools
          python3-wheel pkgconf dpkg-dev lintian man-db)
packages=(
  "${native[@]}" "${gateway[@]}" gcc-multilib
  libbenchmark-dev
  "${fuzz[@]}"
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-x86-64-dev mingw-w64-i686-dev
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386
  gammu python3-gammu
  locales
  "${bindings[@]}"
)
# --native: only what the Linux library, its tools and the demo need; --fuzz: only what
# the fuzz targets need.
case "${1:-}" in
  --native) packages=("${native[@]}") ;;
  --fuzz) packages=("${fuzz[@]}") ;;
esac

sudo=
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

case "${1:-}" in --native | --fuzz) exit 0 ;; esac

# A double-byte ANSI code page for the Windows tests: Wine follows LC_ALL.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 >/dev/null 2>&1 || echo "warning: could not make the ja_JP.UTF-8 locale"
fi
