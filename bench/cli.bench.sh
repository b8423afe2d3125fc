#!/usr/bin/env bash
# lumatrove-convert as whole processes beside the shell tools its users know, on generated files:
#   - JSON pretty-print of an 8 MB file against `jq .`;
#   - YAML to JSON of a 4 MB file against `yq .`;
#   - JSON to YAML (`--to yaml`) of the 8 MB file against `yq -y .`;
#   - the peak resident memory of ours and of `jq .` on the 8 MB file;
#   - the JSON-to-YAML output read back by our reader, and by the npm `yaml` package when it is
#     installed, compared with the JSON file's own value;
#   - streams, one run each (time and peak memory from GNU time): 1 GB of JSON Lines records with
#     `read json -dc` against `jq -c .`, and 100 MB of YAML documents separated by "---" to JSON
#     Lines with `read yaml -dc` against `yq -c .`.
# Prints its figures as ratios of the peer's time to ours (the machine is shared, so only ratios in
# one run mean anything); asserts nothing.
#
# Needs hyperfine, jq, yq (Debian's, the Python one with -y) and GNU time, which
# scripts/install-deps.sh installs with the benchmarks' other peers; no test needs them.
#
#   bench/cli.bench.sh [path/to/lumatrove-convert]    (default build/release/tools/lumatrove-convert)
#   CLI_BENCH_RUNS=5 bench/cli.bench.sh               (timed runs per command, default 3)
#   CLI_BENCH_STDIN=1 bench/cli.bench.sh              (ours reads standard input instead of a file)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/release/tools/lumatrove-convert}")
runs=${CLI_BENCH_RUNS:-3}
for tool in hyperfine jq yq /usr/bin/time node; do
  command -v "$tool" >/dev/null || { echo "cli.bench.sh: $tool is missing (see the head of this script)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
json=$work/records.json
yaml=$work/records.yaml

# Records of mixed kinds: numbers, words, booleans, null, a nested array and object, texts that a YAML
# writer must quote ("true", "0x1F", "a: b") and a multi-line text.
node - "$json" "$yaml" <<'EOF'
const fs = require('fs');
const [jsonPath, yamlPath] = process.argv.slice(2);
let seed = 12345;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const words = ['alpha', 'beta', 'gamma', 'delta', 'true', '0x1F', 'a: b', 'naïve', '数据', 'x # y'];
function record(i) {
  return {
    id: i,
    name: `record ${i}`,
    price: Math.round(rand() * 100000) / 100,
    ratio: rand(),
    active: i % 3 === 0,
    parent: i % 5 === 0 ? null : i - 1,
    tags: [words[i % words.length], words[(i * 7) % words.length], 'tag' + (i % 17)],
    owner: { id: i * 7, email: `user${i}@example.com`, note: i % 11 === 0 ? 'line one\nline two\n' : 'plain text' },
  };
}
function build(bytes, write) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const text = write(record(i));
    parts.push(text);
    size += text.length + 2;
  }
  return parts;
}
const q = (s) => JSON.stringify(s);
fs.writeFileSync(jsonPath, '[' + build(8 << 20, (r) => JSON.stringify(r)).join(',') + ']');
// The YAML is written by hand so that the generator needs nothing beyond node.
const yamlRecord = (r) =>
  `- id: ${r.id}\n  name: ${r.name}\n  price: ${r.price}\n  ratio: ${r.ratio}\n  active: ${r.active}\n` +
  `  parent: ${r.parent === null ? 'null' : r.parent}\n  tags:\n${r.tags.map((t) => `  - ${q(t)}\n`).join('')}` +
  `  owner:\n    id: ${r.owner.id}\n    email: ${r.owner.email}\n    note: ${q(r.owner.note)}\n`;
fs.writeFileSync(yamlPath, build(4 << 20, yamlRecord).join(''));
EOF

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
echo "lumatrove-convert: $cli"
echo "files: JSON $(mb "$json"), YAML $(mb "$yaml"); $runs timed runs each, best of them compared"

# Ours reads the file by name, or standard input with CLI_BENCH_STDIN=1 (how older builds had to).
ours() {
  if [[ -n "${CLI_BENCH_STDIN:-}" ]]; then echo "'$cli' $1 < '$2'"; else echo "'$cli' $1 '$2'"; fi
}

# compare <title> <our command> <peer command>: the peer's best time over ours.
compare() {
  local title=$1 mine=$2 peer=$3 out=$work/hf.json
  if ! hyperfine --style none --warmup 1 --runs "$runs" --export-json "$out" \
    --command-name ours "$mine > /dev/null" --command-name peer "$peer > /dev/null" >/dev/null 2>"$work/hf.log"; then
    cat "$work/hf.log" >&2
    return 1
  fi
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).results;
    const best = (x) => Math.min(...x.times);
    const [o, p] = [best(r[0]), best(r[1])];
    console.log(`${process.argv[2].padEnd(34)} ours ${o.toFixed(3)} s, peer ${p.toFixed(3)} s: ${(p / o).toFixed(1)}x faster`);
  ' "$out" "$title"
}

yaml_out=
if [[ -z "${CLI_BENCH_STREAMS_ONLY:-}" ]]; then
compare "JSON pretty-print vs jq ." "$(ours "read json" "$json")" "jq . '$json'"
compare "YAML to JSON vs yq ." "$(ours "read yaml" "$yaml")" "yq . '$yaml'"
# An older build without YAML output is still measured on the rest.
yaml_out=
echo '{}' | "$cli" read json --to yaml >/dev/null 2>&1 && yaml_out=1
if [[ -n "$yaml_out" ]]; then
  compare "JSON to YAML vs yq -y ." "$(ours "read json --to yaml" "$json")" "yq -y . '$json'"
else
  echo "JSON to YAML: this build has no --to yaml"
fi

# Peak resident memory (KiB), the lowest of the runs for each.
peak() {
  local best=
  for _ in $(seq "$runs"); do
    local kib
    kib=$( { /usr/bin/time -f %M bash -c "$1 > /dev/null" 2>&1 >/dev/null; } | tail -1)
    [[ -z "$best" || "$kib" -lt "$best" ]] && best=$kib
  done
  echo "$best"
}
mine=$(peak "$(ours "read json" "$json")")
theirs=$(peak "jq . '$json'")
awk -v m="$mine" -v t="$theirs" 'BEGIN {
  printf "%-34s ours %.1f MiB, jq %.1f MiB: ours is %.2fx of jq\n", "peak memory, JSON pretty-print", m / 1024, t / 1024, m / t }'
fi

# Streams: one run of each side, as the files are large; time and peak memory from GNU time.
stream_mb=${CLI_BENCH_STREAM_MB:-1024}
yaml_stream_mb=${CLI_BENCH_YAML_STREAM_MB:-100}
# measure <name> <command>: "<seconds> <peak KiB> <processor seconds>" of one run (the processor time
# of all its processes, which a busy machine disturbs less), its output counted in lines.
measure() {
  local stats
  stats=$( { /usr/bin/time -f '%e %M %U %S' bash -c "$2 | wc -l > '$work/$1.lines'" 2>&1 >/dev/null; } | tail -1)
  awk '{ print $1, $2, $3 + $4 }' <<<"$stats"
}
# stream_compare <title> <file> <our command> <peer name> <peer command>
stream_compare() {
  local title=$1 file=$2 mine=$3 peer_name=$4 peer=$5 o p
  # The new file written out and in the page cache, so that neither side waits for the disk.
  sync
  cat "$file" > /dev/null
  o=$(measure ours "$mine")
  p=$(measure peer "$peer")
  awk -v t="$title" -v o="$o" -v p="$p" -v n="$peer_name" -v lo="$(cat "$work/ours.lines")" -v lp="$(cat "$work/peer.lines")" 'BEGIN {
    split(o, a, " "); split(p, b, " ");
    printf "%-34s ours %.2f s, %s %.2f s: %.1fx faster\n", t, a[1], n, b[1], b[1] / (a[1] > 0 ? a[1] : 0.01);
    printf "%-34s ours %.2f s, %s %.2f s: %.1fx less\n", "  processor time", a[3], n, b[3], b[3] / (a[3] > 0 ? a[3] : 0.01);
    printf "%-34s ours %.1f MiB, %s %.1f MiB; %d and %d lines out\n", "  peak memory", a[2] / 1024, n, b[2] / 1024, lo, lp }'
}
if (( stream_mb > 0 )) && "$cli" read json -dc /dev/null >/dev/null 2>&1; then
  jsonl=$work/records.jsonl
  node "$root/bench/cli_records.mjs" jsonl "$jsonl" "$stream_mb"
  stream_compare "JSON Lines $(mb "$jsonl") -dc vs jq -c ." "$jsonl" \
    "'$cli' read json -dc '$jsonl'" jq "jq -c . '$jsonl'"
  rm -f "$jsonl"
fi
if (( yaml_stream_mb > 0 )) && "$cli" read yaml -dc /dev/null >/dev/null 2>&1; then
  yamls=$work/records.multi.yaml
  node "$root/bench/cli_records.mjs" yaml-documents "$yamls" "$yaml_stream_mb"
  stream_compare "YAML docs $(mb "$yamls") -dc vs yq -c ." "$yamls" \
    "'$cli' read yaml -dc '$yamls'" yq "yq -c . '$yamls'"
  rm -f "$yamls"
fi

# JSON to YAML and back: our reader, and the npm yaml package (YAML 1.2 core schema) when present.
[[ -n "$yaml_out" && -z "${CLI_BENCH_STREAMS_ONLY:-}" ]] || exit 0
"$cli" read json --to yaml "$json" > "$work/records.out.yaml"
"$cli" read yaml "$work/records.out.yaml" > "$work/back.json"
"$cli" read json "$json" > "$work/same.json"
if cmp -s "$work/back.json" "$work/same.json"; then
  echo "JSON to YAML, read back by our reader: the same value"
else
  echo "JSON to YAML, read back by our reader: DIFFERENT value"
fi
node -e '
  const fs = require("fs");
  let YAML;
  try { YAML = require(require.resolve("yaml", { paths: [process.argv[1]] })); } catch {
    console.log("JSON to YAML, read back by npm yaml: skipped (the package is not in node_modules)");
    process.exit(0);
  }
  const want = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const got = YAML.parse(fs.readFileSync(process.argv[3], "utf8"), { schema: "core", uniqueKeys: true, maxAliasCount: -1 });
  const same = JSON.stringify(got) === JSON.stringify(want);
  console.log(`JSON to YAML, read back by npm yaml: ${same ? "the same value" : "DIFFERENT value"}`);
' "$root" "$json" "$work/records.out.yaml"
