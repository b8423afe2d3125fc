import { describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { language } from '@codemirror/language';
import { chooseLanguage, languageSwitch, type ContentTests } from '../../src/page/editor/language_choice';
import { EDITOR_PHRASES } from '../../src/page/editor/search_phrases';
import { SPECIAL_CHARS, specialCharPicture, specialCharTitle } from '../../src/page/editor/special_chars';
import { completionBindings, editorBindings } from '../../src/page/editor/editor_keys';

// Stand-ins with the engine's shape rules: a JSON text is bracketed, an XML text starts with "<" and ends with ">".
const tests: ContentTests = {
  isJsonText: (t) => /^\s*(\{[\s\S]*\}|\[[\s\S]*\])\s*$/.test(t),
  isXmlText: (t) => /^\s*<[\s\S]*>\s*$/.test(t),
};

describe('language choice', () => {
  it.each([
    ['  {"a": 1}  \n', 'json'],
    ['{"a": 1', 'yaml'],
    ['<r><a>', 'xml'],
    ['<r><a', 'yaml'],
    ['a=1&b=2', 'yaml'],
    ['https://x.example/?q=1', 'yaml'],
    ['', 'yaml'],
    ['<[x]>', 'xml'],
  ])('%j is %s', (text, expected) => {
    expect(chooseLanguage(text, tests)).toBe(expected);
  });

  it('JSON wins over XML when both hold', () => {
    expect(chooseLanguage('x', { isJsonText: () => true, isXmlText: () => true })).toBe('json');
  });

  it('switches inside the changing transaction and only on document changes', () => {
    const spy = { isJsonText: vi.fn(tests.isJsonText), isXmlText: vi.fn(tests.isXmlText) };
    const sw = languageSwitch(spy);
    let state = EditorState.create({ doc: '', extensions: sw.extension });
    const name = (s: EditorState) => s.facet(language)?.name;
    expect(sw.current(state)).toBe('json');
    expect(name(state)).toBe('json');

    const steps: [string, string][] = [
      ['<r>', 'xml'],
      ['<r>x', 'yaml'],
      ['<r>x</r>', 'xml'],
      ['{"a": [1]}', 'json'],
      ['', 'yaml'],
    ];
    for (const [text, lang] of steps) {
      const tr = state.update({ changes: { from: 0, to: state.doc.length, insert: text } });
      state = tr.state;
      expect(sw.current(state)).toBe(lang);
      expect(name(state)).toBe(lang);
    }
    spy.isJsonText.mockClear();
    state = state.update({ selection: { anchor: 0 } }).state;
    expect(spy.isJsonText).not.toHaveBeenCalled();
    expect(sw.current(state)).toBe('yaml');
  });

  it('closes the openers of each language', () => {
    const sw = languageSwitch(tests);
    const brackets = (doc: string) => {
      const state = EditorState.create({ doc, extensions: sw.extension });
      return state.languageDataAt<{ brackets: string[] }>('closeBrackets', 0)[0].brackets;
    };
    // Starts as JSON; XML and YAML come from a change.
    expect(brackets('')).toEqual(['[', '{', '"']);
    const change = (text: string) =>
      EditorState.create({ doc: '', extensions: sw.extension }).update({ changes: { from: 0, insert: text } }).state;
    expect(change('<a/>').languageDataAt<{ brackets: string[] }>('closeBrackets', 1)[0].brackets).toEqual(['(', '[', '{', "'", '"']);
    expect(change('a: 1').languageDataAt<{ brackets: string[] }>('closeBrackets', 1)[0].brackets).toEqual(['(', '[', '{', "'", '"']);
  });
});

describe('phrase table', () => {
  it.each([
    ['Find', '查找'],
    ['Replace', '替换'],
    ['next', '下一个'],
    ['previous', '上一个'],
    ['all', '所有'],
    ['match case', '区分大小写'],
    ['regexp', '正则表达式'],
    ['by word', '单词'],
    ['replace', '替换'],
    ['replace all', '替换全部'],
    ['close', '关闭'],
    ['current match', '当前匹配'],
    ['on line', '位于行'],
    ['replaced match on line $', '已替换位于第$行的匹配项'],
    ['replaced $ matches', '已替换$个匹配项'],
  ])('%s -> %s', (id, text) => {
    const state = EditorState.create({ extensions: EditorState.phrases.of(EDITOR_PHRASES) });
    expect(state.phrase(id)).toBe(text);
  });

  it.each(['Go to line', 'go', 'Fold line', 'Unfold line', 'unfold', 'folded code', 'Control character', 'No diagnostics'])(
    '%s stays English',
    (id) => {
      const state = EditorState.create({ extensions: EditorState.phrases.of(EDITOR_PHRASES) });
      expect(state.phrase(id)).toBe(id);
    },
  );
});

describe('special characters', () => {
  it.each([
    [0x00, '\u2400', 'Control character null'],
    [0x07, '\u2407', 'Control character bell'],
    [0x0b, '\u240b', 'Control character vertical tab'],
    [0x01, '\u2401', 'Control character 0x1'],
    [0x1b, '\u241b', 'Control character escape'],
    [0x7f, '\u2022', 'Control character 0x7f'],
    [0xad, '\u2022', 'Control character 0xad'],
    [0x200b, '\u2022', 'Control character zero width space'],
    [0x2069, '\u2022', 'Control character pop directional isolate'],
    [0xfeff, '\u2022', 'Control character zero width no-break space'],
    [0xfffc, '\u2022', 'Control character object replacement'],
    [0xfff9, '\u2022', 'Control character 0xfff9'],
  ])('U+%s', (code, picture, title) => {
    expect(new RegExp(SPECIAL_CHARS.source).test(String.fromCharCode(code))).toBe(true);
    expect(specialCharPicture(code)).toBe(picture);
    expect(specialCharTitle(code)).toBe(title);
  });

  it.each([0x09, 0x20, 0x41, 0x200c, 0x200d, 0x2068, 0xfff8, 0xfffd])('U+%s is drawn as itself', (code) => {
    expect(new RegExp(SPECIAL_CHARS.source).test(String.fromCharCode(code))).toBe(false);
  });
});

describe('key table', () => {
  const all = [...editorBindings, ...completionBindings];
  const keys = all.map((b) => b.key);

  it('uses Windows keys only, with no platform variants', () => {
    for (const b of all) {
      expect(b.key).toBeDefined();
      expect(b.key).not.toMatch(/Mod-|Cmd-|Meta-/);
      expect(b).not.toHaveProperty('mac');
      expect(b).not.toHaveProperty('linux');
      expect(b).not.toHaveProperty('win');
    }
  });

  it.each(['Ctrl-y', 'Ctrl-z', 'Shift-Ctrl-k', 'Alt-l', 'Ctrl-i', 'Ctrl-m', 'Ctrl-Shift-m', 'Ctrl-f', 'F3', 'Ctrl-g',
    'Ctrl-Shift-l', 'Ctrl-Alt-g', 'Ctrl-d', 'Ctrl-Space', 'Tab', 'Ctrl-Alt-\\', 'Shift-Alt-a', 'Alt-u', 'Ctrl-u'])(
    '%s is bound',
    (key) => expect(keys).toContain(key),
  );

  it.each(['F8', 'Ctrl-Shift-z', 'Alt-A', 'Ctrl-l'])('%s is not bound', (key) => expect(keys).not.toContain(key));

  it('reduces the selection with Esc before closing the search panel', () => {
    const esc = editorBindings.filter((b) => b.key === 'Escape').map((b) => b.run?.name);
    expect(esc).toEqual(['simplifySelection', 'closeSearchPanel']);
  });
});
