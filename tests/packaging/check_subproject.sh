#!/bin/sh
# Configures the project as a subdirectory of another CMake project (add_subdirectory), in a scratch
# folder, without tests: it must find its own files (the signing key, the udev rule and metainfo
# templates, the packaging) under its own folder, not the outer project's.
set -eu
source_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/outer"
cat >"$scratch/outer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES C CXX)
add_subdirectory("$source_dir" tarvo)
CMAKE
if ! cmake -S "$scratch/outer" -B "$scratch/build" -G Ninja -DTARVO_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1; then
  echo "the project does not configure as a subdirectory:"
  cat "$scratch/configure.log"
  exit 1
fi
fail=0
# The key compiled into the self-update is the project's own placeholder.
config="$scratch/build/tarvo/src/Manager/SelfUpdateConfig.h"
key_line=$(head -n 1 "$source_dir/packaging/signing-key.asc")
grep -qF "$key_line" "$config" 2>/dev/null || { echo "the signing key compiled in is not the project's own"; fail=1; }
for generated in tarvo/packaging/70-tarvo-dongles.rules tarvo/packaging/com.tarvo.studio.metainfo.xml CPackConfig.cmake; do
  [ -f "$scratch/build/$generated" ] || { echo "not generated: $generated"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "the project configures as a subdirectory"
exit "$fail"
