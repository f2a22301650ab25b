#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given number of
# seconds (default 60) on a copy of its seed corpus. Installs what it needs first
# (scripts/setup-deps.sh --fuzz: the test packages, clang-16 and libclang-rt-16-dev).
# Not part of ./test.sh. A crash leaves its input in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cxx=${TARVO_FUZZ_CXX:-clang++-16}
cc=${TARVO_FUZZ_CC:-clang-16}
./scripts/setup-deps.sh --fuzz
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz.sh: $cxx not found (TARVO_FUZZ_CXX)" >&2
  exit 2
fi
jobs=${TARVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTARVO_SANITIZE=OFF -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=OFF -DTARVO_FUZZ=ON
targets=(ReceivePath UpgradeEngine BackendJson StoredValues StringTables ZipExtraction)
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
status=0
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  findings="build-fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  if ! "build-fuzz/tests/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
      -artifact_prefix="$findings/" "$corpus"; then
    echo "fuzz_$target found a failure: see $findings" >&2
    status=1
  fi
done
exit $status
