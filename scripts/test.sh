#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the C++ tests (CTest), the page's
# unit tests (Vitest), the page in Chromium (playwright-core), the real program under Xvfb, and a
# short run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

node_major=$(node -p 'process.versions.node.split(".")[0]')
serial=()
(( node_major >= 20 )) && serial=(--test-concurrency=1)

status=0
step() {
  echo
  echo "=== $1"
  shift
  if ! "$@"; then
    echo "=== FAILED: $*"
    status=1
  fi
}

step "C++ tests" ctest --preset release -j "$(nproc)"
step "page type check" node_modules/.bin/tsc --noEmit -p .
step "page unit tests" node_modules/.bin/vitest run
step "page in Chromium" env LUMATROVE_PAGE_DIST="$PWD/build/release/page" node --test "${serial[@]}" tests/e2e/*.test.mjs
step "program under Xvfb" node --test "${serial[@]}" tests/app/*.test.mjs
step "fuzzers" scripts/fuzz.sh "${LUMATROVE_FUZZ_SECONDS:-30}"

echo
if (( status == 0 )); then echo "all test layers passed"; else echo "some test layers FAILED"; fi
exit $status
