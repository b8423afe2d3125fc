// Token colours per language. Each language has its own style (only one is active at a time), listing
// exactly the token kinds that are coloured; everything else keeps the editor's text colour #0f0f0f.
import { HighlightStyle } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

export const TEXT_COLOUR = '#0f0f0f';

export const jsonHighlightStyle = HighlightStyle.define([
  { tag: t.string, color: '#a11' },
  { tag: t.number, color: '#164' },
  { tag: t.bool, color: '#219' },
  { tag: t.null, color: '#708' },
]);

export const xmlHighlightStyle = HighlightStyle.define([
  { tag: [t.attributeValue, t.character], color: '#a11' },
  { tag: t.tagName, color: '#085' },
  { tag: t.blockComment, color: '#940' },
  { tag: [t.processingInstruction, t.documentMeta], color: '#404740' },
  { tag: t.special(t.string), color: '#e40' },
  // A closing-tag name with no open element carries both tagName and invalid; listed last so it wins.
  { tag: t.invalid, color: '#f00' },
]);

export const yamlHighlightStyle = HighlightStyle.define([
  { tag: [t.string, t.attributeValue], color: '#a11' },
  { tag: t.labelName, color: '#219' },
  { tag: t.keyword, color: '#708' },
  { tag: t.typeName, color: '#085' },
  { tag: t.definition(t.propertyName), color: '#00c' },
  { tag: t.lineComment, color: '#940' },
  { tag: t.meta, color: '#404740' },
  { tag: t.special(t.string), color: '#e40' },
]);
