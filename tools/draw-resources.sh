#!/usr/bin/env bash
# Redraws the interface pictures and the window icon into resource/ from
# tools/draw_resources.cc. The results are committed; run this after
# changing the drawing code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh build >/dev/null
bash tools/xvfb.sh build/bin/draw_resources resource
