#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumatrove.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/release/lumatrove
