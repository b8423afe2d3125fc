// Invisible and direction-changing characters are drawn as red placeholders with a hover title,
// from our own list so that the set and the names do not depend on the editor library's defaults.
import { highlightSpecialChars } from '@codemirror/view';
import type { Extension } from '@codemirror/state';

// The editor scans with it globally, hence the g flag.
export const SPECIAL_CHARS =
  /[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u00ad\u061c\u200b\u200e\u200f\u2028\u2029\u202d\u202e\u2066\u2067\u2069\ufeff\ufff9-\ufffc]/g;

export const SPECIAL_CHAR_NAMES: Record<number, string> = {
  0x0000: 'null',
  0x0007: 'bell',
  0x0008: 'backspace',
  0x000b: 'vertical tab',
  0x001b: 'escape',
  0x200b: 'zero width space',
  0x200e: 'left-to-right mark',
  0x200f: 'right-to-left mark',
  0x2028: 'line separator',
  0x2029: 'paragraph separator',
  0x202d: 'left-to-right override',
  0x202e: 'right-to-left override',
  0x2066: 'left-to-right isolate',
  0x2067: 'right-to-left isolate',
  0x2069: 'pop directional isolate',
  0xfeff: 'zero width no-break space',
  0xfffc: 'object replacement',
};

/** What the placeholder shows: a control picture below 32, a bullet otherwise. */
export function specialCharPicture(code: number): string {
  return code < 32 ? String.fromCharCode(0x2400 + code) : '\u2022';
}

export function specialCharTitle(code: number, phrase: (text: string) => string = (s) => s): string {
  return `${phrase('Control character')} ${SPECIAL_CHAR_NAMES[code] ?? '0x' + code.toString(16)}`;
}

export function specialChars(): Extension {
  return highlightSpecialChars({
    specialChars: SPECIAL_CHARS,
    addSpecialChars: null,
    render(code: number): HTMLElement {
      const span = document.createElement('span');
      span.textContent = specialCharPicture(code);
      span.className = 'cm-specialChar';
      span.title = specialCharTitle(code);
      span.setAttribute('aria-label', span.title);
      return span;
    },
  });
}
