#!/usr/bin/env bash
# Installs what building and running need, builds a release build into build/ and starts Tarvo Studio.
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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_RELEASE_MODE=release -DTARVO_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build build --target tarvo-studio

# Lets the logged-in user open the dongles without root (reloaded once installed).
rules=build/packaging/70-tarvo-dongles.rules
if [ -f "$rules" ] && [ -d /etc/udev/rules.d ]; then
  if ! cmp -s "$rules" /etc/udev/rules.d/70-tarvo-dongles.rules 2>/dev/null; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    if $SUDO install -m 0644 "$rules" /etc/udev/rules.d/70-tarvo-dongles.rules; then
      $SUDO udevadm control --reload-rules 2>/dev/null || true
      $SUDO udevadm trigger --subsystem-match=hidraw 2>/dev/null || true
    fi
  fi
fi

exec ./build/src/tarvo-studio "$@"
