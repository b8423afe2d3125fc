#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need. Skips apt entirely
# when everything is already present, so repeated runs are quick.
set -euo pipefail

PACKAGES=(
  # native toolchain and test libraries
  build-essential cmake pkg-config ninja-build libgtest-dev libgmock-dev libbenchmark-dev
  # host: window, web view, asset compression
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libgl1-mesa-dri
  # engine: number reading, plus the libraries the benchmarks compare against
  libfast-float-dev rapidjson-dev libpugixml-dev libyaml-dev libyaml-cpp-dev
  # the differential fuzzers' second YAML reader (RapidJSON and libyaml above serve them too)
  libfyaml-dev
  # the command-line tool's manual page, made from its --help; its pictures (cairo surfaces, pango
  # texts) and the PDF check of them
  help2man libcairo2-dev libpango1.0-dev poppler-utils
  # the tools bench/cli.bench.sh runs beside lumatrove-convert, and what times them
  jq yq hyperfine time
  # WebAssembly build of the engine, and libFuzzer with sanitizers
  clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 libclang-rt-14-dev
  # page build and browser tests; WebKitWebDriver drives WebKitGTK's MiniBrowser
  nodejs npm chromium webkit2gtk-driver
  # headless desktop for the real program; key presses timed to the screen (bench/program_typing.bench.mjs)
  xvfb xauth openbox x11-utils xdotool wmctrl imagemagick dbus-x11 at-spi2-core librsvg2-bin libxtst-dev xclip
  # a CJK face so the page's Chinese texts are drawn
  fonts-wqy-microhei
  # the Debian package and its checks
  debhelper dpkg-dev lintian desktop-file-utils appstream man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # node and npm may come from elsewhere on a developer machine; only install them when absent
    if [[ "$p" == nodejs && -x "$(command -v node)" ]] || [[ "$p" == npm && -x "$(command -v npm)" ]]; then
      continue
    fi
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
