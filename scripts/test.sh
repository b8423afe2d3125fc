#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the C++ tests (CTest), the page's
# unit tests (Vitest), the page in Chromium (playwright-core), its main road in WebKitGTK's
# MiniBrowser (WebKitWebDriver under Xvfb), the real program under Xvfb, a short run of every
# fuzzer, and the Debian package: built, validated and linted, then installed, run and purged.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

node_major=$(node -p 'process.versions.node.split(".")[0]')
serial=()
(( node_major >= 20 )) && serial=(--test-concurrency=1)

passed=0
failed=0
step() {
  echo
  echo "=== $1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "=== FAILED: $*"
    failed=$((failed + 1))
  fi
}

# Browser and desktop tests run file by file. A file that fails is run once more, because a machine
# under load can starve a timing-sensitive step; a second failure fails the layer. Files that pass
# only on their retry are counted in the summary, and two or more of them fail the run: one may be
# the load, several are a fault that comes and goes.
passed_on_retry=()
node_test_files() {
  local result=0
  for file in "$@"; do
    if ! node --test "${serial[@]}" "$file"; then
      echo "=== $file failed; running it once more"
      if node --test "${serial[@]}" "$file"; then
        echo "=== FLAKY: $file passed on its second run"
        passed_on_retry+=("$file")
      else
        result=1
      fi
    fi
  done
  return $result
}

step "C++ tests" ctest --preset release -j "$(nproc)"
step "page type check" node_modules/.bin/tsc --noEmit -p .
step "page unit tests" node_modules/.bin/vitest run
export LUMATROVE_PAGE_DIST="$PWD/build/release/page"
step "page in Chromium" node_test_files tests/e2e/*.test.mjs
step "page in WebKitGTK" node_test_files tests/webkit/*.test.mjs
step "program under Xvfb" node_test_files tests/app/*.test.mjs
step "fuzzers" scripts/fuzz.sh "${LUMATROVE_FUZZ_SECONDS:-30}"
package_and_check() { scripts/package.sh && tests/package/contents.test.sh; }
step "Debian package" package_and_check
# Last, since it installs into the system (and purges again): nothing else runs beside it.
step "Debian package installed" tests/package/install.test.sh

echo
echo "layers: $passed passed, $failed failed"
echo "files that passed only on their retry: ${#passed_on_retry[@]}"
for file in "${passed_on_retry[@]}"; do
  echo "  $file"
done
if (( ${#passed_on_retry[@]} >= 2 )); then
  echo "=== FAILED: ${#passed_on_retry[@]} files passed only on their retry"
  exit 1
fi
(( failed == 0 ))
