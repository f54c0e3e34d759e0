#!/usr/bin/env bash
# Builds and writes PNG screenshots of the message dialogs, the gauge, the
# transparent controls, the set-up page and the progress page, as an X
# server (Xvfb) shows them, into the folder given (default:
# build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
bash tools/build.sh build >/dev/null
mkdir -p "$out"
bin=$(pwd)/build/bin
# Started from another folder, as a shell or a file manager starts the
# program: the pictures must still come from the resource folder next to it.
cd "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/gui_tests" --screenshots="$out"
