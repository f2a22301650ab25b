#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-test/
# and runs every test offscreen.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh --tests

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
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON -DTARVO_BUILD_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${launcher[@]}"
cmake --build build-test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
# Freed memory is overwritten, so a stale read inside Qt (which is not instrumented) reads garbage and
# fails here rather than succeeding on the intact bytes kept in the sanitizer's quarantine. The options
# the suite relies on are appended to whatever the caller set: the sanitizers let a later option win,
# so a caller's other options stay and these always hold.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:abort_on_error=1:max_free_fill_size=65536:free_fill_byte=254"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
cd build-test
ctest --output-on-failure -j "$jobs" "$@"
