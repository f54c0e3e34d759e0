#!/usr/bin/env bash
# Runs a Windows program under wine64 in a private Wine prefix, for ctest
# (the mingw-x86_64 toolchain's emulator) and by hand:
#   tools/wine-run.sh --prefix=DIR PROGRAM.exe [ARGUMENTS...]
# The prefix is made on first use; its wineserver is kept running a while
# so that each test does not pay for a cold start.
set -euo pipefail
prefix=${TARVO_WINEPREFIX:-}
if [[ "${1:-}" == --prefix=* ]]; then
  prefix=${prefix:-${1#--prefix=}}
  shift
fi
export WINEPREFIX=${prefix:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvo-win/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No downloads of Mono or Gecko, and no dialogs asking for them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Only one caller sets the prefix up; the others wait for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then "$wine" wineboot --init >/dev/null 2>&1 || true; fi
  ) 9>"$WINEPREFIX.lock"
fi
wineserver -p60 >/dev/null 2>&1 || true
exec "$wine" "$@"
