// The page's main road in WebKitGTK, the engine the program ships with: a paste becomes cards, the
// cursor brings its card into view, the search panel opens with its Chinese texts, the graph's
// tooltip outlives the end of a press, and the settings come back after a reload. Input goes through
// WebDriver's key and pointer actions; the full suite runs in Chromium (tests/e2e).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openLumatrove } from './page_hooks.mjs';
import { KEY } from './webdriver.mjs';

// Generous: a loaded two-core machine can be slow to lay out and draw.
const WAIT = { timeoutMs: 30000 };

describe('main road in WebKitGTK', { timeout: 600000 }, () => {
  let page;
  let s;
  before(async () => {
    page = await openLumatrove({ width: 1100, height: 800 });
    s = page.session;
  });
  after(() => page?.close());

  const doc = () => s.execute(() => window.__wk.doc());
  const centred = () => s.execute(() => window.__wk.centredCard());
  const waitCentred = (path) =>
    s.waitFor((p) => window.__wk.centredCard() === p, [path], { ...WAIT, what: `card "${path}" centred` });
  const clickText = async (text, index = 0) => {
    const point = await s.execute((t, i) => window.__wk.textPoint(t, i), text, index);
    assert.ok(point, `"${text}" is on screen`);
    await s.click(point.x, point.y);
  };

  test('a paste draws the cards and resets the view', async () => {
    assert.equal(await s.execute(() => window.__wk.graph().summary().cards), 0, 'empty until the text first changes');
    await s.clickElement('.cm-content');
    await s.waitFor(() => document.querySelector('.cm-editor.cm-focused') !== null, [], { ...WAIT, what: 'editor focus' });
    await s.execute(() => window.__wk.paste('{"a":[1,{"b":"x"}]}'));
    await s.waitFor(() => window.__wk.graph().summary().cards === 3, [], { ...WAIT, what: 'three cards' });
    assert.equal(await doc(), '{\n  "a": [\n    1,\n    {\n      "b": "x"\n    }\n  ]\n}');
    assert.deepEqual(await s.execute(() => window.__wk.cards()), [
      ['a[1]', [['b', 'x', 'VALUE']]],
      ['a', [['0', '1', 'VALUE'], ['1', '{1}', 'OBJECT']]],
      ['', [['a', '[2]', 'ARRAY']]],
    ]);
    assert.deepEqual(await s.execute(() => window.__wk.graph().getView()), { x: 80, y: 0, scale: 1 });
    // The cards were drawn, not only laid out (those inside the graph area).
    await s.execute(() => window.__wk.nextFrame());
    const drawn = await s.execute(() => window.__wk.graph().summary().lastFrame);
    assert.ok(drawn.cards >= 1 && drawn.texts >= 3, `drew ${JSON.stringify(drawn)}`);
    assert.deepEqual(await page.errors(), []);
  });

  test('a click or a typed character in the editor centres the card under the cursor', async (t) => {
    // [case, text clicked, card centred]
    const clicks = [
      ['inside "x": a[1].b has no card, so its parent is centred', '"x"', 'a[1]'],
      ['on the 1: a[0] is a row of a', '1', 'a'],
      ['on the key "b"', '"b"', 'a[1]'],
    ];
    for (const [name, text, card] of clicks) {
      await t.test(name, async () => {
        await s.execute(() => window.__wk.graph().setView(13, 17, 0.5));
        await clickText(text);
        await waitCentred(card);
        assert.equal((await s.execute(() => window.__wk.graph().getView())).scale, 0.5, 'kept the scale');
      });
    }

    await t.test('typing rebuilds the graph first, then centres the cursor card', async () => {
      const DOC = '{"a": [1, {"b": 2}], "c": true}';
      const at = DOC.indexOf('2') + 1;
      await s.execute((d, a) => window.__wk.setDoc(d, a), DOC, at);
      await s.execute(() => window.__wk.graph().setView(13, 17, 0.5));
      await s.keys('5');
      await s.waitFor(() => window.__wk.doc().includes('25'), [], { ...WAIT, what: 'the typed character' });
      assert.equal(await doc(), '{"a": [1, {"b": 25}], "c": true}');
      const cards = await s.execute(() => window.__wk.cards());
      assert.deepEqual(cards.find(([p]) => p === 'a[1]'), ['a[1]', [['b', '25', 'VALUE']]]);
      assert.equal(await centred(), 'a[1]');
      assert.equal((await s.execute(() => window.__wk.graph().getView())).scale, 1, 'the rebuild reset the scale');
    });

    await t.test('arrow keys move the cursor to another card', async () => {
      const DOC = '{"a": [1, {"b": 2}], "c": true}';
      await s.execute((d, a) => window.__wk.setDoc(d, a), DOC, DOC.indexOf('2') + 1);
      await s.execute(() => window.__wk.graph().setView(13, 17, 0.5));
      // Ten to the left is right after the "[": a[0], a row of the card a.
      await s.keys(KEY.Left, KEY.Left, KEY.Left, KEY.Left, KEY.Left, KEY.Left, KEY.Left, KEY.Left, KEY.Left, KEY.Left);
      await s.waitFor(() => window.__wk.view().state.selection.main.head === 7, [], { ...WAIT, what: 'the cursor to move' });
      await waitCentred('a');
    });
    assert.deepEqual(await page.errors(), []);
  });

  test('Ctrl+F opens the search panel with its Chinese texts, and it finds', async () => {
    const DOC = '{"a": "needle", "b": "needle"}';
    await s.execute((d) => window.__wk.setDoc(d, 0), DOC);
    await s.execute(() => window.__wk.view().focus());
    await s.keys([KEY.Control, 'f']);
    await s.waitFor(() => document.activeElement?.getAttribute('name') === 'search', [], { ...WAIT, what: 'the search field' });
    const texts = await s.execute(() => {
      const p = document.querySelector('.cm-search');
      return {
        fields: [...p.querySelectorAll('.cm-textfield')].map((f) => [f.placeholder, f.getAttribute('aria-label')]),
        buttons: [...p.querySelectorAll('button')].map((b) => b.textContent),
        labels: [...p.querySelectorAll('label')].map((l) => l.textContent),
        close: p.querySelector('[name=close]').getAttribute('aria-label'),
      };
    });
    assert.deepEqual(texts, {
      fields: [['查找', '查找'], ['替换', '替换']],
      buttons: ['下一个', '上一个', '所有', '替换', '替换全部', '×'],
      labels: ['区分大小写', '正则表达式', '单词'],
      close: '关闭',
    });
    const selection = () => s.execute(() => {
      const r = window.__wk.view().state.selection.main;
      return [r.from, r.to];
    });
    await s.keys(...'needle', KEY.Enter);
    await s.waitFor((from) => window.__wk.view().state.selection.main.from === from, [DOC.indexOf('needle')],
      { ...WAIT, what: 'the first match' });
    await s.keys(KEY.Enter);
    await s.waitFor((from) => window.__wk.view().state.selection.main.from === from, [DOC.lastIndexOf('needle')],
      { ...WAIT, what: 'the second match' });
    assert.deepEqual(await selection(), [DOC.lastIndexOf('needle'), DOC.lastIndexOf('needle') + 6]);
    await s.keys(KEY.Escape);
    await s.waitFor(() => document.querySelector('.cm-search') === null, [], { ...WAIT, what: 'the panel to close' });
    assert.deepEqual(await page.errors(), []);
  });

  test('the graph tooltip stays where the pointer rests after a pan or a press', async () => {
    // WebKitGTK sends a leave and an enter at the same point when a press ends; that is no leave.
    await s.execute(() => window.__wk.graph().redrawGraph('{"alpha":{"b":1},"c":[1,2,3],"d":"val"}'));
    await s.execute(() => window.__wk.nextFrame());
    const tip = () => s.execute(() => {
      const el = document.getElementById(window.__wk.graph().tooltipId);
      return { visible: el.style.display !== 'none', text: el.textContent, left: parseFloat(el.style.left), top: parseFloat(el.style.top) };
    });
    const cases = [
      // [what, the root's value pressed, its text, drag by]
      ['a pan of 60 x 40 from the count [3]', 1, '[3]', { x: 60, y: 40 }],
      ['a press and release on "val" without moving', 2, 'val', { x: 0, y: 0 }],
    ];
    for (const [what, index, text, by] of cases) {
      const r = await s.execute((i) => window.__wk.graph().textRect('', 'value', i), index);
      const from = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      const to = { x: from.x + by.x, y: from.y + by.y };
      await s.pointer([['move', from.x, from.y]]);
      assert.equal((await tip()).text, text, what);
      await s.pointer([['move', from.x, from.y], ['down'], ['move', from.x + by.x / 2, from.y + by.y / 2], ['move', to.x, to.y], ['up']]);
      await s.execute(() => window.__wk.nextFrame());
      assert.deepEqual(await tip(), { visible: true, text, left: to.x, top: to.y + 30 }, what);
      // Pan back for the next case.
      if (by.x || by.y) await s.execute((dx, dy) => {
        const v = window.__wk.graph().getView();
        window.__wk.graph().setView(v.x - dx, v.y - dy, v.scale);
      }, by.x, by.y);
    }
    assert.deepEqual(await page.errors(), []);
  });

  test('the switch and the divider share are kept across a reload', async () => {
    const KEY_NAME = 'Lumatrove_setting';
    const stored = () => s.execute((k) => localStorage.getItem(k), KEY_NAME);
    const drawerSettled = (state) => s.waitFor((st) => {
      const layer = document.querySelector('.lt-drawer-layer');
      if (layer.dataset.state !== st) return false;
      if (st === 'closed') return true;
      return Math.abs(document.querySelector('.lt-drawer').getBoundingClientRect().left - (innerWidth - 400)) < 0.5;
    }, [state], { ...WAIT, what: `the drawer ${state}` });
    const checked = () => s.execute(() => document.querySelector('.lt-switch').getAttribute('aria-checked'));
    const rect = (selector) => s.execute((sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    }, selector);

    await s.clickElement('.lt-settings-button');
    await drawerSettled('open');
    assert.equal(await checked(), 'false');
    await s.clickElement('.lt-switch');
    await s.waitFor(() => document.querySelector('.lt-switch').getAttribute('aria-checked') === 'true', [], WAIT);
    assert.equal(await stored(), '{"enhanced":true,"splitSize":0.4}');
    await s.keys(KEY.Escape);
    await drawerSettled('closed');

    // Drag the divider to half the usable width (window less the frame's insets, borders and divider).
    const width = await s.execute(() => innerWidth);
    const usable = width - 2 * 10 - 2 * 1 - 3;
    const split = await rect('.lt-split');
    const divider = await rect('.lt-divider');
    const y = divider.top + divider.height / 2;
    const grab = 1;
    await s.pointer([
      ['move', divider.left + grab, y], ['down'],
      ['move', divider.left + grab + 40, y], ['move', split.left + grab + 0.5 * usable, y], ['up'],
    ]);
    await s.waitFor((k) => localStorage.getItem(k) === '{"enhanced":true,"splitSize":0.5}', [KEY_NAME],
      { ...WAIT, what: 'the share to be stored' });

    await page.reload();
    assert.equal(await checked(), 'true', 'the switch after the reload');
    const editor = await rect('.lt-editor-pane');
    assert.ok(Math.abs(editor.width - 0.5 * usable) <= 1, `editor width ${editor.width} is half of ${usable}`);
    assert.equal(await stored(), '{"enhanced":true,"splitSize":0.5}', 'nothing rewritten at start');

    // The kept switch reaches the engine: a nested JSON string is decoded at the paste.
    await s.clickElement('.cm-content');
    await s.execute(() => window.__wk.paste('{"a":"{\\"b\\":1}"}'));
    await s.waitFor(() => window.__wk.doc() !== '', [], { ...WAIT, what: 'the paste' });
    assert.equal(await doc(), '{\n  "a": {\n    "b": 1\n  }\n}');
    assert.deepEqual(await page.errors(), []);
  });
});
