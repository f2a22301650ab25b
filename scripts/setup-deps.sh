#!/usr/bin/env bash
# Installs the system packages Tarvo Studio builds, runs and is tested with (Debian 12).
#   scripts/setup-deps.sh           what building and running the application needs (run.sh)
#   scripts/setup-deps.sh --tests   that and what only the tests need (test.sh)
#   scripts/setup-deps.sh --fuzz    that and the fuzzing compiler (scripts/fuzz.sh)
# Only what is missing is installed; `apt-get update` runs once, and only when something must be installed.
set -euo pipefail

# Building and running the application: its fonts (the emoji font draws the log levels' symbols),
# and Qt's Wayland plugin, with which it runs in a Wayland session without XWayland.
APP_PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6
  libhidapi-dev libudev-dev libzip-dev qtkeychain-qt6-dev libgpgme-dev gnupg
  fonts-noto-cjk fonts-open-sans fonts-noto-color-emoji
  qt6-translations-l10n qt6-wayland
  libxkbcommon-dev libgl-dev
)
# Only the tests: GoogleTest and Google Benchmark, the fake backend's HTTP server, a private D-Bus,
# a virtual display with a window manager (the lost-display test ends its X server under a managed
# window, as a logout does; also for looking at the simulator), and the package checks (dpkg-dev
# and file make the package; lintian, desktop-file-validate and appstreamcli check it).
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-httpserver-dev qt6-websockets-dev
  dbus xvfb xauth openbox
  dpkg-dev file lintian desktop-file-utils appstream
)
# Only the fuzz targets: clang 16 and its libFuzzer and sanitizer runtimes (Debian 12's clang 14
# cannot compile this standard library's <source_location>).
FUZZ_PACKAGES=(
  clang-16 libclang-rt-16-dev
)

PACKAGES=("${APP_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --tests) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  --fuzz) PACKAGES+=("${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--tests | --fuzz]" >&2; exit 2 ;;
esac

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
