#!/usr/bin/env bash
# Installs what is missing, then builds the program, the page, the tests and the tools.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/npm-install-if-needed.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
