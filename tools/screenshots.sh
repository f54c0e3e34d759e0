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
source_dir=$(pwd)
bin=$source_dir/build/bin
# Started from another folder, as a shell or a file manager starts the
# program: the pictures must still come from the resource folder next to it.
cd "$out"
bash "$source_dir/tools/xvfb.sh" "$bin/gui_tests" --screenshots="$out"
