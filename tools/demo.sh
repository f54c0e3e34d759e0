#!/usr/bin/env bash
# Installs the packages, builds, and starts the installer from its build
# folder (under a private X server when no display is set).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TARVO_SKIP_DEPS:-0}" != 1 ]; then bash tools/install-deps.sh; fi
bash tools/build.sh build
program=build/bin/TarvoSkorvelInstaller
status=0
if [ -n "${DISPLAY:-}" ]; then
  "$program" "$@" || status=$?
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@" || status=$?
fi
echo "installer exit code: $status"
echo "program log:"
cat "$(ls -t build/bin/*_log.log | head -n 1)"
