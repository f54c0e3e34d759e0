#!/usr/bin/env bash
# Runs a Windows program under wine64 in a private Wine prefix, for ctest
# (the mingw toolchains' emulator) and by hand:
#   tools/wine-run.sh --prefix=DIR PROGRAM.exe [ARGUMENTS...]
# The prefix is made on first use by wine64, so it is a 64-bit Windows; a
# 32-bit program is handed on to Debian's 32-bit loader (wine32:i386) and
# runs there as on 64-bit Windows (WoW64). Its wineserver is kept running a
# while so that each test does not pay for a cold start.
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
mkdir -p "$WINEPREFIX"
# One caller at a time sets the prefix up and starts its server, kept
# running a while, before the program. A server that wine starts by itself
# would keep the caller's descriptors open, and ctest waits for its output
# pipe to close: so none is passed on (nor the lock, which would block the
# other callers for the server's life).
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
  fi
  # A new server: the services the first program starts (services.exe,
  # explorer.exe, ...) live as long as it, so they start here too.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
