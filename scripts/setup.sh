#!/usr/bin/env bash
# Installs everything the programmer and its tests need on Debian 12.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
      libgtest-dev libgmock-dev libxcb1-dev
      libxml2-utils qt6-translations-l10n xvfb xauth x11-apps x11-utils openbox xdotool acl attr strace imagemagick fonts-dejavu-core clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
