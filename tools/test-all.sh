#!/usr/bin/env bash
# Installs the packages, builds, and runs every test (unit, integration,
# GUI and end-to-end) under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TARVO_SKIP_DEPS:-0}" != 1 ]; then bash tools/install-deps.sh; fi
bash tools/build.sh build
bash tools/xvfb.sh \
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
