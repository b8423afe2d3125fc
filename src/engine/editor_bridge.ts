// The engine functions the editor calls, over the shared text-passing helpers of engine.ts.
import { engineExports, takeResult, withText } from './engine';

export type ContentKindName = 'json' | 'xml' | 'yaml' | 'query' | 'unknown';

// Must match the codes written by lt_format_paste in editor_exports.cpp.
const KIND_NAMES: readonly ContentKindName[] = ['json', 'xml', 'yaml', 'query', 'unknown'];

export interface PasteFormat {
  formatted: string;
  type: ContentKindName;
}

/** The pasted text as it should go in: pretty-printed JSON or XML, or the text itself. */
export function formatPaste(text: string, enhanced: boolean): PasteFormat {
  const fn = engineExports().lt_format_paste as (ptr: number, len: number, enhanced: number) => number;
  const code = withText(text, (ptr, len) => fn(ptr, len, enhanced ? 1 : 0));
  return { formatted: takeResult(), type: KIND_NAMES[code] ?? 'unknown' };
}
