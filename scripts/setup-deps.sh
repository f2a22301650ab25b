#!/usr/bin/env bash
# Installs the system packages Tarvo Studio builds, tests and runs with (Debian 12).
# Only what is missing is installed; `apt-get update` runs once, and only when something must be installed.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-httpserver-dev qt6-websockets-dev
  libhidapi-dev libudev-dev libzip-dev qtkeychain-qt6-dev libgpgme-dev gnupg
  fonts-noto-cjk fonts-open-sans
  libgtest-dev libgmock-dev libbenchmark-dev
  libxkbcommon-dev libgl-dev
  dbus xvfb xauth
  lintian desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
