#!/usr/bin/env bash
# Configures and builds into the folder given (default: build), with any
# further CMake options after it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir"
