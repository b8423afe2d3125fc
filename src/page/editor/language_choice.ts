// The highlighting language follows the content: it is chosen anew from the whole text inside every
// transaction that changes the document, so highlighting, folding, indentation, auto-closing,
// comment toggling and completion switch with the very change that made them apply.
import { Compartment, EditorState, Prec, type Extension, type Transaction } from '@codemirror/state';
import { json, jsonLanguage } from '@codemirror/lang-json';
import { xml, xmlLanguage } from '@codemirror/lang-xml';
import { yaml, yamlLanguage } from '@codemirror/lang-yaml';
import { syntaxHighlighting } from '@codemirror/language';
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

function languageExtension(language: EditorLanguage): Extension {
  switch (language) {
    case 'json':
      return [
        json(),
        Prec.highest(jsonLanguage.data.of({ closeBrackets: { brackets: ['[', '{', '"'], before: CLOSE_BEFORE } })),
        syntaxHighlighting(jsonHighlightStyle),
      ];
    case 'xml':
      // No schema: completion offers only the closing tag of the open element.
      return [
        xml({ autoCloseTags: true }),
        Prec.highest(xmlLanguage.data.of({ closeBrackets: { brackets: ['(', '[', '{', "'", '"'], before: CLOSE_BEFORE } })),
        syntaxHighlighting(xmlHighlightStyle),
      ];
    case 'yaml':
      return [
        yaml(),
        Prec.highest(yamlLanguage.data.of({ closeBrackets: { brackets: ['(', '[', '{', "'", '"'], before: CLOSE_BEFORE } })),
        syntaxHighlighting(yamlHighlightStyle),
      ];
  }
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
  // One extension value per language, so the compartment's content identifies the language.
  const extensions: Record<EditorLanguage, Extension> = {
    json: languageExtension('json'),
    xml: languageExtension('xml'),
    yaml: languageExtension('yaml'),
  };
  const current = (state: EditorState): EditorLanguage => {
    const ext = compartment.get(state);
    return (Object.keys(extensions) as EditorLanguage[]).find((k) => extensions[k] === ext) ?? initial;
  };
  const extender = EditorState.transactionExtender.of((tr: Transaction) => {
    if (!tr.docChanged) return null;
    // First the text crosses into the engine; the tests then read that copy.
    cross?.(tr);
    const language = chooseLanguage(tr.newDoc, tests);
    // Reconfiguring to the same language would only restart the parser; skip it.
    if (language === current(tr.startState)) return null;
    return { effects: compartment.reconfigure(extensions[language]) };
  });
  return { extension: [compartment.of(extensions[initial]), extender], current };
}
