#!/usr/bin/env bash
# Installs the page's npm packages from package-lock.json, unless node_modules already matches it.
# (npm ci would wipe node_modules on every build, under any test that is using it.)
set -euo pipefail
cd "$(dirname "$0")/.."
marker=node_modules/.package-lock.json
if [[ -f "$marker" && "$marker" -nt package-lock.json ]]; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
