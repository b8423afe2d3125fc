#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14 with address and undefined-behaviour sanitizers) and runs
# each for a bounded time: scripts/fuzz.sh [seconds per target, default 30].
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob
failed=0
ran=0
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "== $name (${seconds}s)"
  if "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 \
       -artifact_prefix="build/fuzz/$name-" "$corpus" 2>"build/fuzz/$name.log"; then
    grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" || true
  else
    echo "FAILED: $name (see build/fuzz/$name.log)"
    tail -40 "build/fuzz/$name.log"
    failed=$((failed + 1))
  fi
  ran=$((ran + 1))
done
echo "fuzzing: $((ran - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
