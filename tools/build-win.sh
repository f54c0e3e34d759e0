#!/usr/bin/env bash
# Builds the Windows program for a target (x86_64 or i686) into a folder
# (default: build-win-TARGET), with any further CMake options after it.
# The static libraries come from tools/win-deps.sh (built once into its
# cache); the toolchain file is cmake/mingw-TARGET.cmake.
#
#   bash tools/build-win.sh x86_64
#   bash tools/build-win.sh i686 build-win32 -DTARVO_BUILD_TESTS=OFF
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: build-win.sh x86_64|i686 [FOLDER] [CMAKE OPTIONS...]}
dir=${2:-build-win-$target}
shift $(( $# >= 2 ? 2 : 1 ))
prefix=$(bash tools/win-deps.sh "$target" | tail -n 1)
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$target.cmake" \
  -DTARVO_WIN_PREFIX="$prefix" "$@"
nice -n 19 cmake --build "$dir" -j "${TARVO_WIN_JOBS:-4}"
