#!/usr/bin/env bash
# Installs the Debian packages the installer builds and tests with.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libwxgtk3.2-dev libcurl4-openssl-dev libaria2-0-dev aria2 nlohmann-json3-dev
  libssl-dev openssl zlib1g-dev ca-certificates curl
  libgtest-dev libgmock-dev python3 xvfb xauth fonts-wqy-microhei
  libx11-dev libxtst-dev libgtk-3-dev libglib2.0-bin time
)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ "${TARVO_SKIP_APT_UPDATE:-0}" != 1 ]; then
  "${sudo_cmd[@]}" apt-get update
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${packages[@]}"
