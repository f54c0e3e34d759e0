#!/usr/bin/env bash
# CI's Windows stage: the x86_64 program built and its tests run under
# Wine (Xvfb for the windows), the i686 program built and linked.
#
# The static Windows libraries come from tools/win-deps.sh's cache. A
# target whose cache is not finished has it built here on a machine with
# at least 8 cores (both targets side by side); on a smaller machine that
# build would not fit CI's time, so the target is skipped with one loud
# line, and the stage still passes.
set -euo pipefail
cd "$(dirname "$0")/.."

skip() { echo "WINDOWS STAGE SKIPPED: $*" >&2; }
start=$SECONDS
cores=$(nproc)

missing_cache=()
for target in x86_64 i686; do
  bash tools/win-deps.sh --cached "$target" || missing_cache+=("$target")
done
targets=(x86_64 i686)
if [ ${#missing_cache[@]} -gt 0 ]; then
  if [ "$cores" -lt 8 ]; then
    skip "no finished Windows dependency cache for ${missing_cache[*]}, and building it takes far longer than CI allows on $cores cores; build it outside CI with 'bash tools/win-deps.sh TARGET'"
    targets=()
    for target in x86_64 i686; do
      [[ " ${missing_cache[*]} " == *" $target "* ]] || targets+=("$target")
    done
  else
    echo "Windows dependencies: building ${missing_cache[*]} (no finished cache)"
    deps_start=$SECONDS
    pids=()
    for target in "${missing_cache[@]}"; do
      TARVO_WIN_JOBS=$(( cores / ${#missing_cache[@]} )) bash tools/win-deps.sh "$target" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    echo "Windows dependencies: built in $((SECONDS - deps_start)) s"
  fi
fi

for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix cmake ninja wine xvfb-run osslsigncode; do
  if ! command -v "$tool" >/dev/null; then
    skip "missing tool $tool (tools/win-deps.sh installs it)"
    exit 0
  fi
done

export TARVO_WIN_JOBS=${TARVO_WIN_JOBS:-$cores}
if [[ " ${targets[*]} " == *" x86_64 "* ]]; then
  tests_start=$SECONDS
  bash tools/build-win.sh x86_64
  status=0
  bash tools/xvfb.sh \
    ctest --test-dir build-win-x86_64 --output-on-failure -j 4 || status=$?
  WINEPREFIX=$PWD/build-win-x86_64/wineprefix wineserver -k 2>/dev/null || true
  [ $status = 0 ] || exit $status
  echo "Windows x86_64: built and tested under Wine in $((SECONDS - tests_start)) s"
fi

# Built and linked, tests included; this kernel runs no 32-bit programs.
if [[ " ${targets[*]} " == *" i686 "* ]]; then
  bash tools/build-win.sh i686
  echo "Windows i686: built and linked"
fi
echo "Windows stage: $((SECONDS - start)) s"
