#!/usr/bin/env bash
# Redraws the interface pictures and the window icon into resource/ from
# tools/draw_resources.cc. The results are committed; run this after
# changing the drawing code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh build >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/draw_resources resource
