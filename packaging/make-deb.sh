#!/usr/bin/env bash
# Builds the Debian packages of the Linux library and tools:
#   packaging/make-deb.sh [BUILD_DIR]      (default build/deb)
# A Release build without the tests, installed under /usr, packed by CPack into three
# packages: libmorvik1 (the library), libmorvik-dev (header, link, pkg-config, CMake files)
# and morvik-tools. Prints their paths (BUILD_DIR/packages/<name>_<version>-1_<arch>.deb).
# Install them with
#   sudo apt install ./build/deb/packages/*.deb
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build/deb}
jobs=${MORVIK_JOBS:-$(nproc)}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMORVIK_BUILD_TESTS=OFF >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >>"$build.log" 2>&1) || { cat "$build.log"; exit 1; }
rm -f "$build.log"
ls "$build"/packages/*.deb
