#!/usr/bin/env bash
# CI's Windows stage: the x86_64 program built and its tests run under
# Wine (Xvfb for the windows), the i686 program built and linked. The
# dependency build from an empty cache needs a machine of 8 cores or more
# to fit CI's time; on a smaller one without the cache the stage is skipped
# with one line saying why.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(nproc)" -lt 8 ] && ! { bash tools/win-deps.sh --cached x86_64 && bash tools/win-deps.sh --cached i686; }; then
  echo "WINDOWS STAGE SKIPPED: $(nproc) cores and no built Windows dependency cache; the cross build of the libraries would not fit CI's time" >&2
  exit 0
fi
start=$SECONDS
# CI has the machine to itself: both targets' libraries at once, the cores
# shared between them.
jobs=${TARVO_WIN_JOBS:-$(nproc)}
half=$(( jobs > 1 ? jobs / 2 : 1 ))
TARVO_WIN_JOBS=$half bash tools/win-deps.sh i686 > /dev/null &
i686_deps=$!
TARVO_WIN_JOBS=$half bash tools/win-deps.sh x86_64 > /dev/null
wait $i686_deps
echo "Windows libraries ready after $((SECONDS - start)) s"
export TARVO_WIN_JOBS=$jobs
bash tools/build-win.sh x86_64
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build-win-x86_64 --output-on-failure -j 4 || status=$?
WINEPREFIX=$PWD/build-win-x86_64/wineprefix wineserver -k 2>/dev/null || true
[ $status = 0 ] || exit $status
# Built and linked, tests included; this kernel runs no 32-bit programs.
bash tools/build-win.sh i686
echo "Windows stage: $((SECONDS - start)) s"
