#!/usr/bin/env bash
# lumatrove-convert render beside the scene verb on the same generated documents, as whole processes:
#   - a 10 MB JSON document (about 220 k cards) drawn as SVG and as PDF;
#   - a 1 MB JSON document (about 22 k cards) drawn as PNG at scale 1;
#   - the peak resident memory of render and of scene on the 10 MB document, and the picture's size.
# Prints each CPU time as a ratio to the scene verb's in the same run, beside the goal (SVG <= 3x,
# PDF <= 5x, PNG < 5x, memory <= 2x scene + output); asserts nothing. The machine is shared, so only
# ratios within one run mean anything.
#
#   bench/render.bench.sh [path/to/lumatrove-convert]   (default build/release/tools/lumatrove-convert)
#   RENDER_BENCH_RUNS=3 bench/render.bench.sh           (runs per command, the best is kept; default 1)
#   RENDER_BENCH_MB=2 bench/render.bench.sh             (size of the large document; default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/release/tools/lumatrove-convert}")
runs=${RENDER_BENCH_RUNS:-1}
large_mb=${RENDER_BENCH_MB:-10}
for tool in /usr/bin/time node; do
  command -v "$tool" >/dev/null || { echo "render.bench.sh: $tool is missing (apt-get install time nodejs)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Records of three cards each (the record, its tags, its owner) with short mixed values.
cat > "$work/generate.js" <<'JS'
const fs = require('fs');
const [out, mb] = [process.argv[2], Number(process.argv[3])];
let seed = 12345;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const words = ['alpha', 'beta', 'gamma', 'delta', 'true', 'naïve', '数据', 'x # y'];
const parts = [];
let size = 0;
for (let i = 0; size < mb * 1048576; i++) {
  const text = JSON.stringify({
    id: i, name: `record ${i}`, price: Math.round(rand() * 100000) / 100, active: i % 3 === 0,
    tags: [words[i % words.length], 'tag' + (i % 17)], owner: { id: i * 7, email: `user${i}@example.com` },
  });
  parts.push(text);
  size += text.length + 1;
}
fs.writeFileSync(out, '[' + parts.join(',') + ']');
JS
large=$work/large.json
small=$work/small.json
node "$work/generate.js" "$large" "$large_mb"
node "$work/generate.js" "$small" 1

# measure <output file> <args...>: "cpu-seconds wall-seconds KiB", each the best of the runs. CPU time
# (user + system) is what the ratios use: on a loaded machine the wall time is mostly waiting.
measure() {
  local out=$1 best_c= best_w= best_k=
  shift
  for _ in $(seq "$runs"); do
    local line w u s k c
    line=$( { /usr/bin/time -f '%e %U %S %M' "$cli" -q "$@" > "$out"; } 2>&1 | grep -v '^warn:' | tail -1)
    read -r w u s k <<< "$line"
    c=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    if [[ -z "$best_c" ]] || awk -v a="$c" -v b="$best_c" 'BEGIN { exit !(a < b) }'; then best_c=$c; fi
    if [[ -z "$best_w" ]] || awk -v a="$w" -v b="$best_w" 'BEGIN { exit !(a < b) }'; then best_w=$w; fi
    if [[ -z "$best_k" || "$k" -lt "$best_k" ]]; then best_k=$k; fi
  done
  echo "$best_c $best_w $best_k"
}

cards() { "$cli" -q scene "$1" | grep -c '"path"'; }
echo "lumatrove-convert: $cli"
echo "documents: $(awk -v b="$(stat -c %s "$large")" 'BEGIN { printf "%.1f", b / 1048576 }') MB JSON ($(cards "$large") cards), 1 MB JSON ($(cards "$small") cards); best of $runs run(s)"

read -r scene_c scene_w scene_k <<< "$(measure "$work/scene.json" scene "$large")"
scene_out=$(stat -c %s "$work/scene.json")
read -r svg_c svg_w svg_k <<< "$(measure "$work/large.svg" render --format svg "$large")"
svg_out=$(stat -c %s "$work/large.svg")
read -r pdf_c pdf_w pdf_k <<< "$(measure "$work/large.pdf" render --format pdf "$large")"
pdf_out=$(stat -c %s "$work/large.pdf")
read -r small_c small_w _ <<< "$(measure "$work/small.scene" scene "$small")"
read -r png_c png_w _ <<< "$(measure "$work/small.png" render --format png "$small")"
png_out=$(stat -c %s "$work/small.png")

awk -v sc="$scene_c" -v sw="$scene_w" -v sk="$scene_k" -v so="$scene_out" \
    -v vc="$svg_c" -v vw="$svg_w" -v vk="$svg_k" -v vo="$svg_out" \
    -v pc="$pdf_c" -v pw="$pdf_w" -v pk="$pdf_k" -v po="$pdf_out" \
    -v mc="$small_c" -v mw="$small_w" -v gc="$png_c" -v gw="$png_w" -v go="$png_out" 'BEGIN {
  mib = 1024 * 1024
  row = "%-20s %7.2f s cpu %7.2f s wall %8.1f MiB peak %8.1f MiB out"
  printf row "\n", "scene, large", sc, sw, sk / 1024, so / mib
  printf row "   %5.1fx scene cpu (goal <= 3x)\n", "render SVG, large", vc, vw, vk / 1024, vo / mib, vc / sc
  printf row "   %5.1fx scene cpu (goal <= 5x)\n", "render PDF, large", pc, pw, pk / 1024, po / mib, pc / sc
  printf "%-20s %7.2f s cpu %7.2f s wall\n", "scene, 1 MB", mc, mw
  printf "%-20s %7.2f s cpu %7.2f s wall %18.1f MiB out   %5.1fx scene cpu (goal < 5x)\n", "render PNG, 1 MB", gc, gw, go / mib, gc / mc
  # Memory: render against scene plus the picture it writes (both in KiB).
  printf "%-20s SVG %.2fx, PDF %.2fx of scene peak + picture size (goal <= 2x)\n", "peak memory, large", vk / (sk + vo / 1024), pk / (sk + po / 1024)
}'
