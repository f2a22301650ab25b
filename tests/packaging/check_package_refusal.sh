#!/bin/sh
# Configures the project afresh in scratch folders, without tests: the package target of a debug
# build refuses before it compiles anything, saying why and how to configure a release build; the
# package target of a release build still builds the application before packing it.
set -eu
source_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
configure() {
  name=$1; shift
  if ! cmake -S "$source_dir" -B "$scratch/$name" -G Ninja -DTARVO_BUILD_TESTS=OFF "$@" >"$scratch/$name.configure" 2>&1; then
    echo "the $name build does not configure:"; cat "$scratch/$name.configure"; exit 1
  fi
}

configure debug -DCMAKE_BUILD_TYPE=Debug
# What the package target needs, asked first without building it: no object file, so nothing is
# compiled or linked on the way to the refusal.
ninja -C "$scratch/debug" -t inputs package >"$scratch/debug.inputs" 2>&1 || true
if grep -q '\.o$' "$scratch/debug.inputs"; then
  echo "the package target compiles before it refuses:"; grep '\.o$' "$scratch/debug.inputs" | head -n 5; fail=1
else
  if cmake --build "$scratch/debug" --target package >"$scratch/debug.log" 2>&1; then
    echo "the package target packed a debug build"; fail=1
  fi
  grep -q 'packaged from a release build only' "$scratch/debug.log" && grep -q 'TARVO_RELEASE_MODE=release' "$scratch/debug.log" ||
    { echo "the package target's refusal does not say why and how:"; cat "$scratch/debug.log"; fail=1; }
  if [ -n "$(find "$scratch/debug" -name '*.o' | head -n 1)" ]; then echo "the package target compiled before refusing"; fail=1; fi
fi

# A release build's package target needs the whole build first.
configure release -DCMAKE_BUILD_TYPE=Release -DTARVO_RELEASE_MODE=release
ninja -C "$scratch/release" -t inputs package >"$scratch/release.inputs" 2>&1 || true
grep -q 'tarvo-studio\.dir/.*\.o$' "$scratch/release.inputs" ||
  { echo "the release build's package target does not build the application first:"; head -n 20 "$scratch/release.inputs"; fail=1; }

[ "$fail" -eq 0 ] && echo "the package target refuses other builds before compiling"
exit "$fail"
