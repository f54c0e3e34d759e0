#!/usr/bin/env bash
# CI's Windows stage: the x86_64 program built and its tests run under
# Wine (Xvfb for the windows), the i686 program built and linked. It only
# uses a dependency cache that tools/win-deps.sh has finished: the cross
# build of the libraries takes over an hour, far more than CI's time, so CI
# never starts it. A target without its cache (or a machine without the
# tools) is skipped with one loud line, and the stage still passes.
#
#   bash tools/win-deps.sh x86_64   # once, by hand, outside CI
#   bash tools/win-ci.sh
set -euo pipefail
cd "$(dirname "$0")/.."

skip() { echo "WINDOWS STAGE SKIPPED: $*" >&2; }

missing=()
for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix cmake ninja wine xvfb-run osslsigncode; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  skip "missing tools: ${missing[*]} (tools/win-deps.sh installs them)"
  exit 0
fi
if ! bash tools/win-deps.sh --cached x86_64; then
  skip "the x86_64 Windows dependency cache is not complete; build it outside CI with 'bash tools/win-deps.sh x86_64' (over an hour)"
  exit 0
fi

start=$SECONDS
export TARVO_WIN_JOBS=${TARVO_WIN_JOBS:-$(nproc)}
bash tools/build-win.sh x86_64
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build-win-x86_64 --output-on-failure -j 4 || status=$?
WINEPREFIX=$PWD/build-win-x86_64/wineprefix wineserver -k 2>/dev/null || true
[ $status = 0 ] || exit $status
echo "Windows x86_64: built and tested under Wine in $((SECONDS - start)) s"

# Built and linked, tests included; this kernel runs no 32-bit programs.
if bash tools/win-deps.sh --cached i686; then
  bash tools/build-win.sh i686
  echo "Windows i686: built and linked"
else
  echo "WINDOWS I686 BUILD SKIPPED: the i686 Windows dependency cache is not complete; build it outside CI with 'bash tools/win-deps.sh i686'" >&2
fi
echo "Windows stage: $((SECONDS - start)) s"
