// The engine functions the editor calls, over the shared text-passing helpers of engine.ts.
import { engineExports, takeResult, withText, writeLogBatch } from './engine';
import { kindName, type ContentKindName } from './page_interface';

export type { ContentKindName };

export interface PasteFormat {
  formatted: string;
  type: ContentKindName;
}

/** The pasted text as it should go in: pretty-printed JSON or XML, or the text itself. */
export function formatPaste(text: string, enhanced: boolean): PasteFormat {
  const fn = engineExports().lt_format_paste as (ptr: number, len: number, enhanced: number) => number;
  const code = withText(text, (ptr, len) => fn(ptr, len, enhanced ? 1 : 0));
  const formatted = takeResult();
  writeLogBatch();
  return { formatted, type: kindName(code) };
}
