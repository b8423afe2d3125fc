// Reads YAML texts with npm `yaml` for the YAML writer's fuzz target (fuzz/yaml_writer.fuzz.cpp).
// Each request on standard input is a 4-byte little-endian length and that many bytes of UTF-8
// YAML; each answer on standard output is framed the same way and holds the value read in the
// canonical form below, or "!" and npm `yaml`'s error. The end of standard input ends the process.
//
// Canonical form, shared with the fuzz target:
//   null "n", booleans "t" and "f", a number "d" and the 16 hex digits of its IEEE bits (every NaN
//   is "dnan"), a string "s", 4 hex digits per UTF-16 unit and ";", a sequence "[" items "]", a
//   mapping "{" key value ... "}" in text order; anything else "?" and its type.
//
// The work runs in a worker with a large stack: npm `yaml` recurses per nesting level and the
// writer nests up to 1000 levels, deeper than the main thread's stack allows.
import fs from 'node:fs';
import { Worker, isMainThread } from 'node:worker_threads';

if (isMainThread) {
  const worker = new Worker(new URL(import.meta.url), { resourceLimits: { stackSizeMb: 256 } });
  worker.on('error', (e) => {
    process.stderr.write(`npm yaml reader: ${e && e.stack ? e.stack : e}\n`);
    process.exit(2);
  });
  worker.on('exit', (code) => process.exit(code));
} else {
  const YAML = (await import('yaml')).default;
  const bits = new DataView(new ArrayBuffer(8));

  const hex4 = (u) => u.toString(16).padStart(4, '0');

  function canonical(v, out) {
    if (v === null) out.push('n');
    else if (v === true) out.push('t');
    else if (v === false) out.push('f');
    else if (typeof v === 'number') {
      if (Number.isNaN(v)) {
        out.push('dnan');
      } else {
        bits.setFloat64(0, v);
        out.push('d', hex4(bits.getUint16(0)), hex4(bits.getUint16(2)), hex4(bits.getUint16(4)), hex4(bits.getUint16(6)));
      }
    } else if (typeof v === 'string') {
      out.push('s');
      for (let i = 0; i < v.length; ++i) out.push(hex4(v.charCodeAt(i)));
      out.push(';');
    } else if (Array.isArray(v)) {
      out.push('[');
      for (const item of v) canonical(item, out);
      out.push(']');
    } else if (v instanceof Map) {
      out.push('{');
      for (const [key, value] of v) {
        canonical(key, out);
        canonical(value, out);
      }
      out.push('}');
    } else {
      out.push('?', v === undefined ? 'undefined' : (v.constructor && v.constructor.name) || typeof v, ';');
    }
  }

  function read(text) {
    const doc = YAML.parseDocument(text);
    if (doc.errors.length > 0) return `!${doc.errors[0].message}`;
    const out = [];
    canonical(doc.toJS({ mapAsMap: true, maxAliasCount: -1 }), out);
    return out.join('');
  }

  // Standard input and output are pipes in blocking mode; a non-blocking one is waited on.
  const pause = new Int32Array(new SharedArrayBuffer(4));
  function readExactly(length) {
    const buffer = Buffer.alloc(length);
    let have = 0;
    while (have < length) {
      let n;
      try {
        n = fs.readSync(0, buffer, have, length - have, null);
      } catch (e) {
        if (e.code === 'EAGAIN') {
          Atomics.wait(pause, 0, 0, 1);
          continue;
        }
        throw e;
      }
      if (n === 0) return null;
      have += n;
    }
    return buffer;
  }
  function writeAll(buffer) {
    let done = 0;
    while (done < buffer.length) {
      try {
        done += fs.writeSync(1, buffer, done, buffer.length - done);
      } catch (e) {
        if (e.code !== 'EAGAIN') throw e;
        Atomics.wait(pause, 0, 0, 1);
      }
    }
  }

  for (;;) {
    const header = readExactly(4);
    if (header === null) break;
    const body = readExactly(header.readUInt32LE(0));
    if (body === null) break;
    let answer;
    try {
      answer = read(body.toString('utf8'));
    } catch (e) {
      answer = `!${e && e.message ? e.message : e}`;
    }
    const payload = Buffer.from(answer, 'utf8');
    const frame = Buffer.alloc(4 + payload.length);
    frame.writeUInt32LE(payload.length, 0);
    payload.copy(frame, 4);
    writeAll(frame);
  }
}
