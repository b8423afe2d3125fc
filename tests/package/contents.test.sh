#!/usr/bin/env bash
# The built Debian package: the files it installs (what `cmake --install` put there through
# debhelper), the desktop entry and AppStream metadata through their validators, the icon sizes,
# one version everywhere, and lintian. Usage: tests/package/contents.test.sh [package.deb]
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=${1:-$(ls build/package/lumatrove_*.deb)}
app_id=com.orvanta.lumatrove
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

icon_sizes=(16 24 32 48 64 128 256 512)
expected=(
  usr/bin/lumatrove
  usr/bin/lumatrove-convert
  usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/man/man1/lumatrove.1.gz
  usr/share/man/man1/lumatrove-convert.1.gz
  usr/share/icons/hicolor/scalable/apps/$app_id.svg
  usr/share/doc/lumatrove/copyright
)
for size in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for file in "${expected[@]}"; do
  [[ -f "$root/$file" ]] || fail "the package does not install /$file"
done
for program in lumatrove lumatrove-convert; do
  [[ -x "$root/usr/bin/$program" ]] || fail "/usr/bin/$program is not executable"
done

# Each PNG is as large as the folder it sits in says, or the theme serves blurred icons.
for size in "${icon_sizes[@]}"; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [[ -f "$png" ]] || continue
  got=$(identify -format '%wx%h' "$png")
  [[ "$got" == "${size}x${size}" ]] || fail "$app_id.png in ${size}x${size} is $got"
done

# One version: the project's, the package's and the newest release of the metadata.
project_version=$(sed -nE 's/^project\(Lumatrove VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
package_version=$(dpkg-deb -f "$deb" Version)
release_version=$(sed -nE '0,/<release /s/.*<release version="([^"]+)".*/\1/p' "$root/usr/share/metainfo/$app_id.metainfo.xml")
[[ "$package_version" == "$project_version" ]] || fail "package version $package_version, project version $project_version"
[[ "$release_version" == "$project_version" ]] || fail "newest metadata release $release_version, project version $project_version"

echo "--- desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
echo "--- appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
echo "--- lintian $(basename "$deb")"
# Every tag is shown; only errors fail.
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

(( failures == 0 )) && echo "package contents: ok"
(( failures == 0 ))
