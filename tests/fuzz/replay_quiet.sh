#!/bin/sh
# Replays a fuzz target's seed corpus (replay program, corpus folder): every input runs clean and
# the target writes nothing to standard output, where a log would land.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" "$2" >"$out" || { echo "the replay of $2 failed"; exit 1; }
if [ -s "$out" ]; then
  echo "the target wrote $(wc -c <"$out") bytes to standard output, beginning:"
  head -c 600 "$out"; echo
  exit 1
fi
echo "corpus replayed, nothing on standard output"
