import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, roundToTenth, SETTINGS_KEY } from '../../src/page/ui/settings';

/** A Storage held in a Map, with switches to make reads or writes fail. */
class FakeStorage implements Storage {
  readonly items = new Map<string, string>();
  failReads = false;
  failWrites = false;
  writes = 0;
  constructor(initial: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(initial)) this.items.set(k, v);
  }
  get length(): number {
    return this.items.size;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  getItem(key: string): string | null {
    if (this.failReads) throw new DOMException('denied', 'SecurityError');
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new DOMException('full', 'QuotaExceededError');
    this.writes++;
    this.items.set(key, String(value));
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  clear(): void {
    this.items.clear();
  }
}

function spyErrors() {
  return vi.spyOn(console, 'error').mockImplementation(() => {});
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('roundToTenth', () => {
  // Each case is decided by the exact binary value of the double, ties going to the larger multiple.
  it.each([
    [0.25, 0.3], // exact tie, upward
    [0.35, 0.3], // 0.34999999999999997779… lies below the tie
    [0.45, 0.5], // 0.45000000000000001110… lies above
    [0.15, 0.1], // 0.14999999999999999444…
    [0.05, 0.1], // 0.05000000000000000277…
    [1.15, 1.1], // 1.14999999999999991118…; scaling by ten first would give 1.2
    [0.04, 0],
    [0.6312, 0.6],
    [0.30000000000000004, 0.3],
    [0.2, 0.2],
    [0.8, 0.8],
    [0.75, 0.8],
    [0, 0],
    [-0.25, -0.2], // a tie goes to the larger multiple, also below zero
    [-0.26, -0.3],
    [12.34, 12.3],
    [4503599627370495.5, 4503599627370495.5], // already a multiple of 0.1
    [123456789.04, 123456789],
    [123456789.06, 123456789.1],
    [1e20, 1e20],
    [5e-324, 0],
  ])('%s → %s', (input, expected) => {
    expect(roundToTenth(input)).toBe(expected);
  });

  it('gives results that print in their shortest form', () => {
    for (let k = 0; k <= 10; k++) expect(String(roundToTenth(k / 10 + 1e-9))).toBe(String(k / 10));
  });
});

describe('loadSettings', () => {
  // [case, stored value (undefined: no record), enhanced, splitSize, console errors]
  it.each<[string, string | undefined, boolean, number, number]>([
    ['no record', undefined, false, 0.4, 0],
    ['empty record', '', false, 0.4, 0],
    ['empty object', '{}', false, 0.4, 0],
    ['full record', '{"enhanced":true,"splitSize":0.6}', true, 0.6, 0],
    ['switch off', '{"enhanced":false,"splitSize":0.3}', false, 0.3, 0],
    ['unrounded share', '{"enhanced":false,"splitSize":0.63}', false, 0.6, 0],
    ['tie rounds up', '{"enhanced":false,"splitSize":0.25}', false, 0.3, 0],
    ['just below a tie', '{"enhanced":false,"splitSize":0.35}', false, 0.3, 0],
    ['share rounding to 0', '{"enhanced":true,"splitSize":0.04}', true, 0.4, 0],
    ['share 0', '{"enhanced":true,"splitSize":0}', true, 0.4, 0],
    ['share as a string', '{"enhanced":true,"splitSize":"0.5"}', true, 0.4, 0],
    ['share null', '{"enhanced":true,"splitSize":null}', true, 0.4, 0],
    ['share missing', '{"enhanced":true}', true, 0.4, 0],
    ['enhanced missing', '{"splitSize":0.7}', false, 0.7, 0],
    ['share outside the drag limits is kept', '{"enhanced":false,"splitSize":0.9}', false, 0.9, 0],
    ['share 1 is kept', '{"enhanced":false,"splitSize":1}', false, 1, 0],
    ['negative share', '{"enhanced":false,"splitSize":-0.5}', false, 0.4, 0],
    ['share above 1', '{"enhanced":false,"splitSize":1.5}', false, 0.4, 0],
    ['share too large for a double', '{"enhanced":false,"splitSize":1e999}', false, 0.4, 0],
    ['enhanced as a string', '{"enhanced":"true","splitSize":0.5}', false, 0.5, 0],
    ['enhanced as a number', '{"enhanced":1,"splitSize":0.5}', false, 0.5, 0],
    ['members in any order, extra members', '{"x":1,"splitSize":0.5,"enhanced":true}', true, 0.5, 0],
    ['array', '[true,0.5]', false, 0.4, 0],
    ['number', '0.5', false, 0.4, 0],
    ['string', '"text"', false, 0.4, 0],
    ['not JSON', 'enhanced=true', false, 0.4, 1],
    ['cut short', '{"enhanced":true,', false, 0.4, 1],
    ['null', 'null', false, 0.4, 1],
  ])('%s', (_name, stored, enhanced, splitSize, errors) => {
    const errorSpy = spyErrors();
    const storage = new FakeStorage(stored === undefined ? {} : { [SETTINGS_KEY]: stored });
    const settings = loadSettings(storage);
    expect(settings.enhanced).toBe(enhanced);
    expect(settings.splitSize).toBe(splitSize);
    expect(errorSpy).toHaveBeenCalledTimes(errors);
    expect(storage.writes).toBe(0); // nothing is written at start
    expect(storage.getItem(SETTINGS_KEY)).toBe(stored ?? null);
  });

  it('falls back to the defaults with one error when storage cannot be read', () => {
    const errorSpy = spyErrors();
    const storage = new FakeStorage({ [SETTINGS_KEY]: '{"enhanced":true,"splitSize":0.6}' });
    storage.failReads = true;
    const settings = loadSettings(storage);
    expect([settings.enhanced, settings.splitSize]).toEqual([false, 0.4]);
    expect(errorSpy).toHaveBeenCalledTimes(1);
  });
});

describe('saving', () => {
  type Step = ['enhanced', boolean] | ['share', number];
  // [case, stored before, steps, stored text afterwards]
  it.each<[string, string | undefined, Step[], string]>([
    ['switch on at first start', undefined, [['enhanced', true]], '{"enhanced":true,"splitSize":0.4}'],
    ['switch off keeps the stored share', '{"enhanced":true,"splitSize":0.7}', [['enhanced', false]], '{"enhanced":false,"splitSize":0.7}'],
    ['drag to 63 %', undefined, [['share', 0.63]], '{"enhanced":false,"splitSize":0.6}'],
    ['drag to the left limit', undefined, [['share', 0.2]], '{"enhanced":false,"splitSize":0.2}'],
    ['drag to the right limit', undefined, [['share', 0.8]], '{"enhanced":false,"splitSize":0.8}'],
    ['share with binary noise', undefined, [['share', 0.1 + 0.2]], '{"enhanced":false,"splitSize":0.3}'],
    ['share on a tie', undefined, [['share', 0.25]], '{"enhanced":false,"splitSize":0.3}'],
    ['share just below a tie', undefined, [['share', 0.35]], '{"enhanced":false,"splitSize":0.3}'],
    [
      'a drag writes at every report, the last one stays',
      '{"enhanced":true,"splitSize":0.4}',
      [['share', 0.41], ['share', 0.47], ['share', 0.52], ['share', 0.5499]],
      '{"enhanced":true,"splitSize":0.5}',
    ],
    ['an unusable record is replaced whole', 'garbage', [['enhanced', true]], '{"enhanced":true,"splitSize":0.4}'],
  ])('%s', (_name, stored, steps, expected) => {
    spyErrors();
    const storage = new FakeStorage(stored === undefined ? {} : { [SETTINGS_KEY]: stored });
    const settings = loadSettings(storage);
    for (const [kind, value] of steps) {
      if (kind === 'enhanced') settings.setEnhanced(value);
      else settings.reportShare(value);
    }
    expect(storage.writes).toBe(steps.length);
    expect(storage.getItem(SETTINGS_KEY)).toBe(expected);
    expect([...storage.items.keys()]).toEqual([SETTINGS_KEY]); // no other key is used
    const reloaded = loadSettings(storage);
    const record = JSON.parse(expected);
    expect([reloaded.enhanced, reloaded.splitSize]).toEqual([record.enhanced, record.splitSize]);
  });

  it('keeps the values in memory and logs an error when storage cannot be written', () => {
    const errorSpy = spyErrors();
    const storage = new FakeStorage();
    storage.failWrites = true;
    const settings = loadSettings(storage);
    settings.setEnhanced(true);
    settings.reportShare(0.66);
    expect([settings.enhanced, settings.splitSize]).toEqual([true, 0.7]);
    expect(errorSpy).toHaveBeenCalledTimes(2);
    expect(storage.items.size).toBe(0);
  });
});
