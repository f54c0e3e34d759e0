#!/usr/bin/env bash
# Builds and writes PNG screenshots of the message dialogs, the gauge, the
# transparent controls and the set-up page, as an X server (Xvfb) shows
# them, into the folder given (default: build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
bash tools/build.sh build >/dev/null
mkdir -p "$out"
# The dialog opens its pictures relative to the current folder.
cd build/bin
xvfb-run -a -s "-screen 0 1280x1024x24" ./gui_tests --screenshots="$out"
