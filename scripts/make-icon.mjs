// Renders assets/icon/lumatrove.svg into the multi-image icon assets/public/favicon.ico:
// six PNG-compressed 32-bit images in the order 32, 16, 24, 48, 64, 256 px.
// Needs rsvg-convert (Debian librsvg2-bin). Run by hand when the icon changes; the .ico is checked in.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const svg = path.join(root, 'assets/icon/lumatrove.svg');
const sizes = [32, 16, 24, 48, 64, 256];
const pngs = sizes.map((s) => execFileSync('rsvg-convert', ['-w', String(s), '-h', String(s), '-f', 'png', svg]));

const header = Buffer.alloc(6);
header.writeUInt16LE(0, 0); // reserved
header.writeUInt16LE(1, 2); // type: icon
header.writeUInt16LE(sizes.length, 4);
const entries = [];
let offset = 6 + 16 * sizes.length;
sizes.forEach((s, i) => {
  const e = Buffer.alloc(16);
  e.writeUInt8(s >= 256 ? 0 : s, 0);
  e.writeUInt8(s >= 256 ? 0 : s, 1);
  e.writeUInt8(0, 2); // palette
  e.writeUInt8(0, 3);
  e.writeUInt16LE(1, 4); // planes
  e.writeUInt16LE(32, 6); // bits per pixel
  e.writeUInt32LE(pngs[i].length, 8);
  e.writeUInt32LE(offset, 12);
  offset += pngs[i].length;
  entries.push(e);
});
writeFileSync(path.join(root, 'assets/public/favicon.ico'), Buffer.concat([header, ...entries, ...pngs]));
