#!/usr/bin/env bash
# Builds the Debian package of the Linux library and tools:
#   packaging/make-deb.sh [BUILD_DIR]      (default build/deb)
# A Release build without the tests, installed under /usr, packed by CPack. Prints the path
# of the .deb (BUILD_DIR/packages/morvik_<version>_<arch>.deb). Install it with
#   sudo apt install ./build/deb/packages/morvik_1.0.0_amd64.deb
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
