// The two user settings (nested decoding on or off, the editor's share of the width), kept as one
// compact JSON record in local storage. Loaded once before the layout is built; written whenever the
// switch or the divider reports a change. Nothing is written at start.

export const SETTINGS_KEY = 'Lumatrove_setting';

const DEFAULT_ENHANCED = false;
const DEFAULT_SPLIT_SIZE = 0.4;

export interface Settings {
  enhanced: boolean;
  splitSize: number;
}

export interface SettingsStore extends Settings {
  /** The switch was toggled: keep the new value and write the record. */
  setEnhanced(on: boolean): void;
  /** The divider reported an unrounded share: keep it rounded to one decimal and write the record. */
  reportShare(share: number): void;
}

const TWO_POW_52 = 2 ** 52;

/**
 * The multiple of 0.1 nearest to the exact binary value of x; on a tie the larger one.
 * Works on the exact expansion of the double (x = mantissa · 2^exponent), so 0.25 gives 0.3 while
 * 0.35 (stored a little below 0.35) gives 0.3. Scaling by ten in floating point would round first
 * and get such cases wrong.
 */
export function roundToTenth(x: number): number {
  if (!Number.isFinite(x) || Math.abs(x) >= TWO_POW_52) return x; // already whole (or not a number)
  if (x === 0) return 0;
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  const hi = view.getUint32(0);
  const lo = view.getUint32(4);
  const negative = hi >>> 31 === 1;
  const biased = (hi >>> 20) & 0x7ff;
  let mantissa = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let exponent: number;
  if (biased === 0) {
    exponent = -1074; // subnormal
  } else {
    mantissa |= 1n << 52n;
    exponent = biased - 1075;
  }
  if (negative) mantissa = -mantissa;
  // x · 10 = n / d exactly; the nearest whole number with ties upward is floor((2n + d) / 2d).
  let n = mantissa * 10n;
  let d = 1n;
  if (exponent >= 0) n <<= BigInt(exponent);
  else d <<= BigInt(-exponent);
  const k = floorDiv(2n * n + d, 2n * d);
  // The decimal text k / 10 read back as a number is the double nearest to that multiple of 0.1.
  const magnitude = k < 0n ? -k : k;
  return Number(`${k < 0n ? '-' : ''}${magnitude / 10n}.${magnitude % 10n}`);
}

function floorDiv(a: bigint, b: bigint): bigint {
  const q = a / b; // truncates toward zero; b is positive
  return a % b !== 0n && a < 0n ? q - 1n : q;
}

/** The stored text: compact JSON, `enhanced` first, numbers in their shortest decimal form. */
export function serializeSettings(settings: Settings): string {
  return JSON.stringify({ enhanced: settings.enhanced, splitSize: settings.splitSize });
}

function hasOwn(object: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(object, key);
}

/** Reads a record's text into settings; `error` is set for text that is not JSON, or is null. */
export function parseSettings(text: string): { settings: Settings; error?: unknown } {
  const settings: Settings = { enhanced: DEFAULT_ENHANCED, splitSize: DEFAULT_SPLIT_SIZE };
  let value: unknown;
  try {
    value = JSON.parse(text === '' ? '{}' : text);
  } catch (error) {
    return { settings, error };
  }
  if (value === null) return { settings, error: new Error('the stored settings are null') };
  if (typeof value !== 'object' || Array.isArray(value)) return { settings };
  const record = value as Record<string, unknown>;
  if (hasOwn(record, 'enhanced') && record.enhanced === true) settings.enhanced = true;
  if (hasOwn(record, 'splitSize') && typeof record.splitSize === 'number') {
    const rounded = roundToTenth(record.splitSize);
    // A share the program never writes (negative, above the whole width, or not finite) would leave
    // no usable layout, so it counts as unusable like a share that rounds to 0.
    if (rounded > 0 && rounded <= 1) settings.splitSize = rounded;
  }
  return { settings };
}

function defaultStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch (error) {
    console.error('读取设置失败:', error);
    return null;
  }
}

/** Loads the record once at start. `storage` defaults to the page's local storage. */
export function loadSettings(storage?: Storage): SettingsStore {
  const store: Storage | null = storage ?? defaultStorage();
  let text: string | null = null;
  if (store) {
    try {
      text = store.getItem(SETTINGS_KEY);
    } catch (error) {
      console.error('读取设置失败:', error);
    }
  }
  const { settings, error } = parseSettings(text ?? '{}');
  if (error !== undefined) console.error('设置解析失败:', error);

  const write = (): void => {
    try {
      if (!store) throw new Error('local storage is not available');
      store.setItem(SETTINGS_KEY, serializeSettings(result));
    } catch (failure) {
      console.error('保存设置失败:', failure);
    }
  };

  const result: SettingsStore = {
    enhanced: settings.enhanced,
    splitSize: settings.splitSize,
    setEnhanced(on: boolean): void {
      result.enhanced = on;
      write();
    },
    reportShare(share: number): void {
      result.splitSize = roundToTenth(share);
      write();
    },
  };
  return result;
}
