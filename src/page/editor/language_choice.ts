// The highlighting language follows the content: it is chosen anew from the whole text inside every
// transaction that changes the document, so highlighting, folding, indentation, auto-closing,
// comment toggling and completion switch with the very change that made them apply.
import { Compartment, EditorState, Prec, type Extension, type Transaction } from '@codemirror/state';
import { json, jsonLanguage } from '@codemirror/lang-json';
import { xml, xmlLanguage } from '@codemirror/lang-xml';
import { yaml, yamlLanguage } from '@codemirror/lang-yaml';
import { LanguageSupport, syntaxHighlighting, type LRLanguage } from '@codemirror/language';
import { jsonHighlightStyle, xmlHighlightStyle, yamlHighlightStyle } from './highlight_styles';
import type { DocumentText } from '../bridge/text_crossing';

export type EditorLanguage = 'json' | 'xml' | 'yaml';

/** The engine's language tests; they take the editor's document as it is, without joining it. */
export interface ContentTests {
  isJsonText(text: DocumentText): boolean;
  isXmlText(text: DocumentText): boolean;
}

/** JSON first, then XML; everything else (queries, plain text, the empty text) is YAML. */
export function chooseLanguage(text: DocumentText, tests: ContentTests): EditorLanguage {
  if (tests.isJsonText(text)) return 'json';
  if (tests.isXmlText(text)) return 'xml';
  return 'yaml';
}

// Auto-closing neighbour rule shared by all three: close only before blank, line end or one of these.
const CLOSE_BEFORE = ')]}:;>';

// A language's twin: the same parser, name and language data, but another language to the editor,
// so that switching to it starts the editor's parse afresh (see languageSwitch).
const twin = (support: LanguageSupport) => new LanguageSupport((support.language as LRLanguage).configure({}), support.support);

function languageExtension(language: EditorLanguage, fresh = false): Extension {
  const supported = (support: LanguageSupport) => (fresh ? twin(support) : support);
  switch (language) {
    case 'json':
      return [
        supported(json()),
        Prec.highest(jsonLanguage.data.of({ closeBrackets: { brackets: ['[', '{', '"'], before: CLOSE_BEFORE } })),
        syntaxHighlighting(jsonHighlightStyle),
      ];
    case 'xml':
      // No schema: completion offers only the closing tag of the open element.
      return [
        supported(xml({ autoCloseTags: true })),
        Prec.highest(xmlLanguage.data.of({ closeBrackets: { brackets: ['(', '[', '{', "'", '"'], before: CLOSE_BEFORE } })),
        syntaxHighlighting(xmlHighlightStyle),
      ];
    case 'yaml':
      return [
        supported(yaml()),
        Prec.highest(yamlLanguage.data.of({ closeBrackets: { brackets: ['(', '[', '{', "'", '"'], before: CLOSE_BEFORE } })),
        syntaxHighlighting(yamlHighlightStyle),
      ];
  }
}

// What the editor parses of a text when its parse starts afresh.
const FRESH_PARSE_LENGTH = 3000;

function replacesWholeText(tr: Transaction): boolean {
  let whole = false;
  let count = 0;
  tr.changes.iterChangedRanges((fromA, toA) => {
    count++;
    whole = fromA === 0 && toA === tr.startState.doc.length;
  });
  return count === 1 && whole;
}

export interface LanguageSwitch {
  /** The compartment (starting with JSON) plus the transaction extender that re-chooses it. */
  extension: Extension;
  /** The language currently configured in a state. */
  current(state: EditorState): EditorLanguage;
}

/**
 * The language switch. `cross`, when given, is the update's crossing of the new text into the
 * engine (see document_crossing.ts); it runs first, so that the tests read its copy.
 */
export function languageSwitch(
  tests: ContentTests,
  initial: EditorLanguage = 'json',
  cross?: (tr: Transaction) => void,
): LanguageSwitch {
  const compartment = new Compartment();
  // Two extension values per language (the second with its twin), so the compartment's content
  // identifies the language.
  const extensions = {} as Record<EditorLanguage, [Extension, Extension]>;
  for (const language of ['json', 'xml', 'yaml'] as const) {
    extensions[language] = [languageExtension(language), languageExtension(language, true)];
  }
  const current = (state: EditorState): EditorLanguage => {
    const ext = compartment.get(state);
    return (Object.keys(extensions) as EditorLanguage[]).find((k) => extensions[k].includes(ext!)) ?? initial;
  };
  const extender = EditorState.transactionExtender.of((tr: Transaction) => {
    if (!tr.docChanged) return null;
    // First the text crosses into the engine; the tests then read that copy.
    cross?.(tr);
    const language = chooseLanguage(tr.newDoc, tests);
    if (language !== current(tr.startState)) return { effects: compartment.reconfigure(extensions[language][0]) };
    // A long text that replaces the whole document, in the same language: the editor would carry its
    // parse of the old text on into the new one, for 20 ms, far beyond the view (the old text was
    // parsed to its end). Switching to the language's twin starts the parse afresh instead, which
    // takes only the start of the text; the rest is parsed in the background as after any change.
    if (tr.newDoc.length > FRESH_PARSE_LENGTH && replacesWholeText(tr)) {
      const [main, fresh] = extensions[language];
      return { effects: compartment.reconfigure(compartment.get(tr.startState) === main ? fresh : main) };
    }
    return null;
  });
  return { extension: [compartment.of(extensions[initial][0]), extender], current };
}
