#!/usr/bin/env bash
# Installs the built package with apt, runs what it installed, purges it again and checks that the
# system is as before: no file of the package left, no other package added or removed. Runs as
# root or through sudo. Usage: tests/package/install.test.sh [package.deb]
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(realpath "${1:-$(ls build/package/lumatrove_*.deb)}")
app_id=com.orvanta.lumatrove
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
installed() { dpkg-query -W -f='${db:Status-Abbrev}' lumatrove 2>/dev/null | grep -q '^ii'; }
packages() { dpkg-query -W -f='${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n' | sort; }

# One install test at a time on a machine, even from several checkouts.
exec 9>/tmp/lumatrove-package-install.lock
flock 9

if dpkg-query -W -f='${db:Status-Abbrev}' lumatrove 2>/dev/null | grep -qv '^un'; then
  echo "FAIL: a lumatrove package is already on this machine; this test would replace and purge it." >&2
  echo "      Remove it first (apt-get purge lumatrove)." >&2
  exit 1
fi

# The package must need nothing that is not installed already: what apt would pull in here stays
# behind after the purge.
would_install=$(apt-get install -s --no-install-recommends "$deb" 2>/dev/null | sed -nE 's/^Inst ([^ ]+).*/\1/p')
if [[ "$would_install" != lumatrove ]]; then
  echo "FAIL: installing the package would also install: $(grep -vx lumatrove <<<"$would_install" | tr '\n' ' ')" >&2
  exit 1
fi

before=$(mktemp)
trap 'rm -f "$before"; installed && apt_get purge lumatrove >/dev/null' EXIT
packages >"$before"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "--- apt-get install ./$(basename "$deb")"
( cd "$(dirname "$deb")" && apt_get install --no-install-recommends "./$(basename "$deb")" )
mapfile -t files < <(dpkg -L lumatrove)

echo "--- installed files"
[[ "$(command -v lumatrove)" == /usr/bin/lumatrove ]] || fail "lumatrove is not /usr/bin/lumatrove on the PATH"
desktop-file-validate /usr/share/applications/$app_id.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml || fail "appstreamcli validate"
version=$(lumatrove-convert --version) || fail "lumatrove-convert --version"
echo "lumatrove-convert --version: ${version%%$'\n'*}"
for page in lumatrove lumatrove-convert; do
  where=$(man -w "$page") || { fail "man -w $page finds no page"; continue; }
  echo "man -w $page: $where"
done

echo "--- the installed program under Xvfb"
# The development build's checks of the window and of the exit codes, on the installed program; one
# more run if the loaded machine starved a step.
program_test() {
  LUMATROVE_PROGRAM=/usr/bin/lumatrove node --test --test-name-pattern='the window opens|exit code 101' \
    tests/app/program.test.mjs
}
program_test || { echo "--- running the program test once more"; program_test; } || fail "the installed program"

echo "--- apt-get purge lumatrove"
apt_get purge lumatrove
installed && fail "lumatrove is still installed after the purge"
for path in "${files[@]}"; do
  # A folder that another package owns stays; anything else of the package goes.
  [[ "$path" != /. ]] && [[ -e "$path" || -L "$path" ]] || continue
  if [[ -d "$path" && ! -L "$path" ]] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  fail "$path is left after the purge"
done
after=$(mktemp)
packages >"$after"
if ! diff -u "$before" "$after"; then fail "the installed packages differ from before the test"; fi
rm -f "$after"

(( failures == 0 )) && echo "package install, run and purge: ok"
(( failures == 0 ))
