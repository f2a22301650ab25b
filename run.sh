#!/usr/bin/env bash
# Installs what building and running need, builds a release build into build/ and starts Tarvo Studio.
# TARVO_JOBS limits the build jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarvo-ccache}"
  # Paths relative to the checkout, so other checkouts of the project share the cache.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  # The targets use precompiled headers; without this ccache declines every compile.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=${TARVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_RELEASE_MODE=release -DTARVO_BUILD_TESTS=OFF "${launcher[@]}"

# Lets the logged-in user open the dongles without root (reloaded once installed). Configuring has
# made the rule already, so sudo asks for the password now rather than after the long build.
rules=build/packaging/70-tarvo-dongles.rules
target=/etc/udev/rules.d/70-tarvo-dongles.rules
if [ ! -f "$rules" ]; then
  echo "udev rule: skipped (configuring made no $rules)"
elif [ ! -d /etc/udev/rules.d ]; then
  echo "udev rule: skipped (no /etc/udev/rules.d here); dongles open only for root"
elif cmp -s "$rules" "$target"; then
  echo "udev rule: already in place ($target)"
else
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
  if [ ${#SUDO[@]} -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "udev rule: skipped (not root and no sudo to install $target); dongles open only for root"
  elif "${SUDO[@]}" install -m 0644 "$rules" "$target"; then
    "${SUDO[@]}" udevadm control --reload-rules 2>/dev/null || true
    "${SUDO[@]}" udevadm trigger --subsystem-match=hidraw 2>/dev/null || true
    echo "udev rule: installed ($target)"
  else
    echo "udev rule: skipped (installing $target failed); dongles open only for root"
  fi
fi

cmake --build build -j "$jobs" --target tarvo-studio

exec ./build/src/tarvo-studio "$@"
