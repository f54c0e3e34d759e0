#!/usr/bin/env bash
# Installs the packages, builds, starts the demo's local services
# (tools/demo_services.py on 127.0.0.1:18610) and runs the installer against
# them from a demo copy of build/bin, then shows what happened: exit code,
# program log, analytics events, the installed folder and the registry.
#
#   bash tools/demo.sh          with a display: the window, click install
#                               without one: a silent run (/S) under Xvfb
#   bash tools/demo.sh /S       silent run
#
# Everything the run writes (registry store, install folder, downloads,
# logs) stays in a fresh temporary folder; TARVO_DEMO_KEEP=1 keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
if [ "${TARVO_SKIP_DEPS:-0}" != 1 ]; then bash tools/install-deps.sh; fi
bash tools/build.sh build

work=$(mktemp -d /tmp/tarvo-demo.XXXXXX)
services_pid=
cleanup() {
  if [ -n "$services_pid" ]; then kill "$services_pid" 2>/dev/null || true; wait "$services_pid" 2>/dev/null || true; fi
  if [ "${TARVO_DEMO_KEEP:-0}" = 1 ]; then echo "demo folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The demo's program folder: the built program and its resources, with the
# demo CA added to the bundle the package signature is checked against.
mkdir -p "$work/bin" "$work/config" "$work/data" "$work/downloads"
cp build/bin/TarvoSkorvelInstaller "$work/bin/"
cp -r build/bin/resource "$work/bin/resource"

python3 tools/demo_services.py --work "$work/services" --registry-tool "$source_dir/build/bin/tarvo-registry" \
  > "$work/services.out" 2>&1 &
services_pid=$!
for _ in $(seq 100); do
  [ -f "$work/services/ready" ] && break
  kill -0 "$services_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$work/services/ready" ]; then
  cat "$work/services.out" >&2
  echo "the demo services did not start" >&2
  exit 1
fi
cat "$work/services/ca/demo-ca.pem" >> "$work/bin/resource/cacert.pem"
head -n 1 "$work/services.out"

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ ${#args[@]} -eq 0 ]; then args=(/S); fi
echo "running: TarvoSkorvelInstaller ${args[*]:-}"
status=0
(
  cd "$work/downloads"
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  if [ -n "${DISPLAY:-}" ]; then
    "$work/bin/TarvoSkorvelInstaller" "${args[@]}"
  else
    bash "$source_dir/tools/xvfb.sh" "$work/bin/TarvoSkorvelInstaller" "${args[@]}"
  fi
) || status=$?

echo
echo "== installer exit code: $status (0 idle, 1 downloading, 2 download failed, 3 installing, 4 installed, 5 install failed, 255 start-up ended early)"
log=$(ls -t "$work"/bin/*_log.log | head -n 1)
echo "== program log, without the HTTP callbacks' lines ($(grep -c 'CurlHttpBase::' "$log" || true) left out):"
grep -v -e 'CurlHttpBase::' -e $'^]\r$' -e '^]$' "$log" || true
echo "== analytics events:"
cat "$work/services/analytics.log" 2>/dev/null || echo "(none)"
echo "== installed folder ($work/data/tarvo/TarvoSkorvel):"
if [ -d "$work/data/tarvo/TarvoSkorvel" ]; then
  ls -l "$work/data/tarvo/TarvoSkorvel"
  [ -f "$work/data/tarvo/TarvoSkorvel/install-switches.txt" ] && cat "$work/data/tarvo/TarvoSkorvel/install-switches.txt"
  [ -x "$work/data/tarvo/TarvoSkorvel/TarvoSkorvel" ] && "$work/data/tarvo/TarvoSkorvel/TarvoSkorvel"
else
  echo "(not there)"
fi
echo "== registry (per user, Software\\Tarvo\\TarvoOrvistel):"
registry="$work/config/tarvo/registry/Software/Tarvo/TarvoOrvistel"
if [ -d "$registry" ]; then
  [ -f "$registry/installDir" ] && echo "installDir = $(iconv -f UTF-16LE -t UTF-8 "$registry/installDir" | tr -d '\0')"
  [ -f "$registry/Version" ] && echo "Version = $(tr -d '\0' < "$registry/Version")"
else
  echo "(empty)"
fi
exit "$status"
