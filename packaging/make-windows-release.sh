#!/usr/bin/env bash
# Builds the Windows release folder and its zip:
#   packaging/make-windows-release.sh [--no-build] [OUT_DIR]     (default build/windows-release)
# Builds Morvik.dll and the tools for x64 and x86 (presets win64, win32; --no-build takes
# the builds that are there), installs each into a staging folder and lays out
# OUT_DIR/Morvik-<version>-windows/ with the DLLs, import libraries, module-definition
# files, tools, header, bindings, examples and README-Windows.txt, and zips it beside.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=yes
if [ "${1:-}" = --no-build ]; then build=no; shift; fi
out=${1:-$top/build/windows-release}
version=$(sed -n 's/^project(Morvik VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name=Morvik-$version-windows
folder=$out/$name

rm -rf "$folder" "$out/$name.zip" "$out/stage"
mkdir -p "$folder/include"
for pair in win64:x64 win32:x86; do
  preset=${pair%%:*} arch=${pair##*:}
  if [ "$build" = yes ]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target morvik morvik-send morvik-receive morvik-pdu >/dev/null
  fi
  cmake --install "$top/build/$preset" --prefix "$out/stage/$arch" >/dev/null
  mkdir -p "$folder/$arch"
  cp "$out/stage/$arch"/bin/{Morvik.dll,morvik-send.exe,morvik-receive.exe,morvik-pdu.exe} \
     "$out/stage/$arch"/lib/{libMorvik.dll.a,Morvik.def} "$folder/$arch/"
done
cp "$out/stage/x64/include/Morvik.h" "$folder/include/"

# Text files with Windows line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/" "$top/packaging/windows/README-Windows.txt" >"$out/stage/README-Windows.txt"
crlf "$out/stage/README-Windows.txt" "$folder/README-Windows.txt"
crlf "$top/packaging/windows/Morvik.ini" "$folder/Morvik.ini"
mkdir -p "$folder/bindings/python/morvik" "$folder/bindings/csharp" "$folder/bindings/pascal" \
         "$folder/bindings/vb" "$folder/examples/c" "$folder/examples/cpp"
for file in python/pyproject.toml python/README.md python/morvik/__init__.py csharp/Morvik.cs csharp/README.md \
            pascal/Morvik.pas pascal/README.md vb/Morvik.bas vb/Morvik.vb vb/README.md; do
  crlf "$top/bindings/$file" "$folder/bindings/$file"
done
for file in c/send.c cpp/send.cpp; do
  crlf "$top/examples/$file" "$folder/examples/$file"
done
rm -rf "$out/stage"

(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "$folder"
echo "$out/$name.zip"
