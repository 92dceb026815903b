#!/usr/bin/env bash
# Installs the package with pip into a fresh virtual environment (offline, with Debian's
# setuptools) and runs its tests against the library and header of an install prefix.
#   with-modemsim.sh --sim SIM -- run-tests.sh PREFIX LIBDIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$1 libdir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-python.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Debian's interpreter, whose site packages have pytest, setuptools and wheel.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
cp -r "$here" "$work/source"
"$work/venv/bin/pip" install --quiet --disable-pip-version-check --no-build-isolation --no-index --no-cache-dir "$work/source" \
  >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }

export MORVIK_TEST_LIBRARY=$prefix/$libdir/libmorvik.so.1 MORVIK_TEST_HEADER=$prefix/include/Morvik.h
cd "$work"
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/source/tests"
