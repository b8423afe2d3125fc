// Writes large files of generated records for bench/cli.bench.sh, a batch at a time so that the
// generator's memory stays small: node cli_records.mjs jsonl|yaml-documents FILE MEGABYTES
import fs from 'node:fs';

const [kind, path, megabytes] = process.argv.slice(2);
let seed = 12345;
const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const words = ['alpha', 'beta', 'gamma', 'delta', 'true', '0x1F', 'a: b', 'naïve', '数据', 'x # y'];
const record = (i) => ({
  id: i,
  name: `record ${i}`,
  price: Math.round(rand() * 100000) / 100,
  ratio: rand(),
  active: i % 3 === 0,
  parent: i % 5 === 0 ? null : i - 1,
  tags: [words[i % words.length], words[(i * 7) % words.length], 'tag' + (i % 17)],
  owner: { id: i * 7, email: `user${i}@example.com`, note: i % 11 === 0 ? 'line one\nline two\n' : 'plain text' },
});
const q = (s) => JSON.stringify(s);
// One YAML document per record, written by hand so that the generator needs nothing beyond node.
const yamlDocument = (r) =>
  `---\nid: ${r.id}\nname: ${r.name}\nprice: ${r.price}\nratio: ${r.ratio}\nactive: ${r.active}\n` +
  `parent: ${r.parent === null ? 'null' : r.parent}\ntags:\n${r.tags.map((t) => `- ${q(t)}\n`).join('')}` +
  `owner:\n  id: ${r.owner.id}\n  email: ${r.owner.email}\n  note: ${q(r.owner.note)}\n`;
const write = kind === 'jsonl' ? (r) => JSON.stringify(r) + '\n' : yamlDocument;

const fd = fs.openSync(path, 'w');
const limit = Number(megabytes) * 1048576;
let size = 0;
for (let i = 0; size < limit; ) {
  let batch = '';
  for (let k = 0; k < 10000 && size + batch.length < limit; k++) batch += write(record(i++));
  const bytes = Buffer.from(batch);
  fs.writeSync(fd, bytes);
  size += bytes.length;
}
fs.closeSync(fd);
