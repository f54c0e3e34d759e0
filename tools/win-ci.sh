#!/usr/bin/env bash
# CI's Windows stage: both programs built and their tests run under Wine
# (Xvfb for the windows); the i686 one, the program users get, through
# Debian's 32-bit Wine in a 64-bit prefix (WoW64). Without the i386
# packages (tools/win-deps.sh installs them) the i686 program is only built
# and linked, with one loud line.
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
# Builds a target and runs its tests under Wine; the Wine prefix's server
# ends with them.
build_and_test() {
  local target=$1 tests_start=$SECONDS status=0
  bash tools/build-win.sh "$target"
  if [ "$target" = i686 ] && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
    skip "no 32-bit Wine (wine32:i386 cannot be installed here), so the i686 tests do not run; the i686 program is built and linked"
    return 0
  fi
  bash tools/xvfb.sh ctest --test-dir "build-win-$target" --output-on-failure -j 4 || status=$?
  WINEPREFIX=$PWD/build-win-$target/wineprefix wineserver -k 2>/dev/null || true
  [ $status = 0 ] || exit $status
  echo "Windows $target: built and tested under Wine in $((SECONDS - tests_start)) s"
}
for target in "${targets[@]}"; do build_and_test "$target"; done
echo "Windows stage: $((SECONDS - start)) s"
