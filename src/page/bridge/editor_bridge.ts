// The engine functions the editor calls, over the shared text-passing helpers of engine.ts.
import { engineExports, takeResultAndLines, writeLogBatch } from './engine';
import { kindName, type ContentKindName } from './page_interface';
import { stageConsumed, stageText, textHeld } from './text_crossing';

export type { ContentKindName };

export interface PasteFormat {
  formatted: string;
  type: ContentKindName;
  /** The formatted text's lines, when they are known: it split at each line break, as the editor splits. */
  lines?: readonly string[] | null;
}

/**
 * The pasted text as it should go in: pretty-printed JSON or XML, or the text itself. The text
 * crosses as the editor's updates do (as UTF-8 where that is exact).
 */
export function formatPaste(text: string, enhanced: boolean): PasteFormat {
  stageText(text);
  // Only now: staging may have put a fresh engine instance in place.
  const fn = engineExports().lt_format_staged as (enhanced: number) => number;
  let code: number;
  try {
    code = fn(enhanced ? 1 : 0);
  } finally {
    stageConsumed();
  }
  // The formatted text goes into the editor and crosses back at once: the engine keeps its copy.
  const { text: formatted, lines, held } = takeResultAndLines(true, true);
  if (held) textHeld(formatted);
  writeLogBatch();
  return { formatted, type: kindName(code), lines };
}
