#!/usr/bin/env bash
# Builds the browser version of Tessary into BUILD/web (default build/web): play.html, play.css,
# play.js, tessary.js and tessary.wasm, the folder tessary-server serves at /play (--web BUILD/web).
# The desktop build in BUILD makes the data files; the WebAssembly build lives in BUILD/wasm.
# Usage: scripts/web.sh [BUILD]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"
"$here/scripts/deps.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" --target datafiles -j"$(nproc)"

# The browser has no zlib: its C sources come from the copy Debian ships inside binutils' source.
zlib="$build/wasm/zlib"
if [ ! -f "$zlib/deflate.c" ]; then
  tarball="$(ls /usr/src/binutils/binutils-*.tar.* | head -n 1)"
  top="$(basename "$tarball" | sed 's/\.tar\..*//')"
  mkdir -p "$zlib"
  tar -xf "$tarball" -C "$zlib" --strip-components=2 "$top/zlib"
fi
# emscripten's JavaScript optimiser finds its Node modules where Debian puts them.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$here" -B "$build/wasm" -DCMAKE_BUILD_TYPE=Release -DTESSARY_ZLIB_DIR="$zlib" \
  -DTESSARY_DATA_DIR="$build" -DTESSARY_WEB_OUT="$build/web" "${launcher[@]}" >/dev/null
cmake --build "$build/wasm" -j"$(nproc)"
