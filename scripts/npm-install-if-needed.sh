#!/usr/bin/env bash
# Installs the page's npm packages from package-lock.json, unless node_modules already matches it.
# (npm ci would wipe node_modules on every build, under any test that is using it.)
set -euo pipefail
cd "$(dirname "$0")/.."
# A node_modules that links to another checkout's packages is that checkout's to install: npm ci
# here would empty it under everyone who shares it.
marker=node_modules/.package-lock.json
if [[ -L node_modules ]]; then
  if [[ ! -f "$marker" || package-lock.json -nt "$marker" ]]; then
    echo "node_modules links to $(readlink -f node_modules), which does not match package-lock.json; install there" >&2
  fi
  exit 0
fi
if [[ -f "$marker" && "$marker" -nt package-lock.json ]]; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
