// The page's side of the page–engine interface. The engine defines it once (page_interface.h) and
// describes it when the module is loaded: the layout constants, the row-type and kind codes, the
// bits of the language tests, and the named slots of the scene and log headers. The constants are
// exported as live bindings, filled in before any view exists; nothing here restates a number.

export type ContentKindName = 'json' | 'xml' | 'yaml' | 'query' | 'unknown';
export type RowTypeName = 'VALUE' | 'ARRAY' | 'OBJECT';

/** A header field: its slot, and for an array the slot of its length and its element type. */
export interface HeaderField {
  slot: number;
  length?: number;
  type?: 'i32' | 'f64';
}

export interface PageInterfaceDescription {
  layout: Record<string, number>;
  rowTypes: Record<RowTypeName, number>;
  kinds: Record<ContentKindName, number>;
  textTests: Record<'json' | 'xml', number>;
  sceneHeader: Record<string, HeaderField>;
  logHeader: Record<string, HeaderField>;
}

export let CARD_WIDTH = NaN;
export let ROW_HEIGHT = NaN;
export let COLUMN_GAP = NaN;
export let CARD_GAP = NaN;
/** CARD_WIDTH + COLUMN_GAP: from one column's left edge to the next one's. */
export let COLUMN_STEP = NaN;
/** Width of a row's name column, and of its value column. */
export let NAME_WIDTH = NaN;
export let ROW_VALUE = -1;

let description: PageInterfaceDescription | null = null;
let kindNames: ContentKindName[] = [];
let rowTypeNames: RowTypeName[] = [];

function need(value: number | undefined, name: string): number {
  if (typeof value !== 'number') throw new Error(`the engine does not describe ${name}`);
  return value;
}

/** Takes the engine's description; called once, right after the module is instantiated. */
export function applyPageInterface(d: PageInterfaceDescription): void {
  description = d;
  CARD_WIDTH = need(d.layout.CARD_WIDTH, 'CARD_WIDTH');
  ROW_HEIGHT = need(d.layout.ROW_HEIGHT, 'ROW_HEIGHT');
  COLUMN_GAP = need(d.layout.COLUMN_GAP, 'COLUMN_GAP');
  CARD_GAP = need(d.layout.CARD_GAP, 'CARD_GAP');
  COLUMN_STEP = need(d.layout.COLUMN_STEP, 'COLUMN_STEP');
  NAME_WIDTH = need(d.layout.NAME_WIDTH, 'NAME_WIDTH');
  ROW_VALUE = need(d.rowTypes.VALUE, 'VALUE');
  kindNames = [];
  for (const [name, code] of Object.entries(d.kinds)) kindNames[code] = name as ContentKindName;
  rowTypeNames = [];
  for (const [name, code] of Object.entries(d.rowTypes)) rowTypeNames[code] = name as RowTypeName;
}

export function pageInterface(): PageInterfaceDescription {
  if (!description) throw new Error('engine not loaded');
  return description;
}

export function kindName(code: number): ContentKindName {
  return kindNames[code] ?? 'unknown';
}

export function rowTypeName(code: number): RowTypeName {
  const name = rowTypeNames[code];
  if (name === undefined) throw new Error(`unknown row type ${code}`);
  return name;
}

/** A header at ptr in the module's memory, as long as its fields need. */
export function headerView(buffer: ArrayBufferLike, ptr: number, fields: Record<string, HeaderField>): Int32Array {
  let size = 0;
  for (const f of Object.values(fields)) size = Math.max(size, f.slot + 1, (f.length ?? 0) + 1);
  return new Int32Array(buffer, ptr >>> 0, size);
}

/** Reads the whole-number fields of a header, and views its arrays over the module's memory. */
export function readHeader(
  buffer: ArrayBufferLike,
  ptr: number,
  fields: Record<string, HeaderField>,
): Record<string, number | Int32Array | Float64Array> {
  const header = headerView(buffer, ptr, fields);
  const out: Record<string, number | Int32Array | Float64Array> = {};
  for (const [name, f] of Object.entries(fields)) {
    if (f.length === undefined) {
      out[name] = header[f.slot];
      continue;
    }
    const ptr = header[f.slot] >>> 0;
    const len = header[f.length];
    if (f.type === 'f64') out[name] = len > 0 ? new Float64Array(buffer, ptr, len) : new Float64Array(0);
    else out[name] = len > 0 ? new Int32Array(buffer, ptr, len) : new Int32Array(0);
  }
  return out;
}
