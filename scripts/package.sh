#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the checkout (the tracked files as they are in the
# working tree, nothing else) with dpkg-buildpackage. The package lands in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/npm-install-if-needed.sh

version=$(dpkg-parsechangelog -S Version)
out=build/package
src=$out/lumatrove-$version
rm -rf "$out"
mkdir -p "$src"

# `git stash create` records uncommitted changes to tracked files without touching the checkout;
# with none it prints nothing, and HEAD is the tree.
tree=$(git stash create)
git archive "${tree:-HEAD}" | tar -x -C "$src"
# The page's npm packages, already installed from the same package-lock.json for the main build.
ln -s "$PWD/node_modules" "$src/node_modules"

start=$(date +%s)
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b --no-sign)
echo "package built in $(( $(date +%s) - start )) s: $(ls "$out"/lumatrove_*.deb)"
