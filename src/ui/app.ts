// The one view of the page: a frame holding the editor pane, a draggable divider and the right pane
// (toolbar with the settings button, graph area), and the settings drawer that slides in over the
// whole window. Built once; only the divider, the drawer and the switch change afterwards.
import './app.css';
import type { SettingsStore } from './settings';

export interface AppView {
  editorPane: HTMLElement;
  graphArea: HTMLElement;
}

const DIVIDER_WIDTH = 3;
const MIN_SHARE = 0.2;
const MAX_SHARE = 0.8;

const SVG_NS = 'http://www.w3.org/2000/svg';
// Eight teeth around the body, with the hole of radius 64 in the middle.
const GEAR_OUTLINE =
  'M215.4 93L216.6 43.6A216 216 0 0 1 295.4 43.6L296.6 93A168 168 0 0 1 342.5 112L378.3 78A216 216 0 0 1 434 133.7' +
  'L400 169.5A168 168 0 0 1 419 215.4L468.4 216.6A216 216 0 0 1 468.4 295.4L419 296.6A168 168 0 0 1 400 342.5' +
  'L434 378.3A216 216 0 0 1 378.3 434L342.5 400A168 168 0 0 1 296.6 419L295.4 468.4A216 216 0 0 1 216.6 468.4' +
  'L215.4 419A168 168 0 0 1 169.5 400L133.7 434A216 216 0 0 1 78 378.3L112 342.5A168 168 0 0 1 93 296.6' +
  'L43.6 295.4A216 216 0 0 1 43.6 216.6L93 215.4A168 168 0 0 1 112 169.5L78 133.7A216 216 0 0 1 133.7 78' +
  'L169.5 112A168 168 0 0 1 215.4 93Z';

function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  node.append(...children);
  return node;
}

/** The gear outline `SettingsOutline`, 18 × 18 px, stroked in the current colour. */
function settingsOutline(): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 512 512');
  svg.setAttribute('width', '18');
  svg.setAttribute('height', '18');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  svg.classList.add('lt-icon');
  const stroke = {
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '32',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  };
  const teeth = document.createElementNS(SVG_NS, 'path');
  teeth.setAttribute('d', GEAR_OUTLINE);
  const hub = document.createElementNS(SVG_NS, 'circle');
  hub.setAttribute('cx', '256');
  hub.setAttribute('cy', '256');
  hub.setAttribute('r', '64');
  for (const shape of [teeth, hub]) {
    for (const [name, value] of Object.entries(stroke)) shape.setAttribute(name, value);
    svg.append(shape);
  }
  return svg;
}

export function createApp(root: HTMLElement, settings: SettingsStore): AppView {
  root.classList.add('lt-root');
  document.documentElement.classList.add('lt-document');

  // ---- frame and split -------------------------------------------------------------------------
  const editorPane = el('div', 'lt-editor-pane');
  const divider = el('div', 'lt-divider');
  const settingsButton = el('button', 'lt-settings-button', settingsOutline());
  settingsButton.type = 'button';
  settingsButton.setAttribute('aria-label', '设置');
  const toolbar = el('div', 'lt-toolbar', settingsButton);
  const graphArea = el('div', 'lt-graph');
  graphArea.id = 'graph';
  const rightPane = el('div', 'lt-right-pane', toolbar, graphArea);
  const split = el('div', 'lt-split', editorPane, divider, rightPane);
  const frame = el('div', 'lt-frame', split);

  // The editor width follows the share through CSS, so a resize of the window rescales both panes.
  const applyShare = (share: number): void => {
    split.style.setProperty('--lt-share', String(share));
  };
  applyShare(settings.splitSize);

  // ---- settings drawer ---------------------------------------------------------------------------
  const labelText = el('span', 'lt-form-label-text', '增强感知');
  labelText.id = 'lt-enhanced-label';
  const asterisk = el('span', 'lt-form-label-asterisk', '\u00a0*');
  asterisk.setAttribute('aria-hidden', 'true');
  const label = el('div', 'lt-form-label', labelText, asterisk);

  const knob = el('div', 'lt-switch-knob');
  const rail = el('div', 'lt-switch-rail', knob);
  const switchControl = el('div', 'lt-switch', rail);
  switchControl.tabIndex = 0;
  switchControl.setAttribute('role', 'switch');
  switchControl.setAttribute('aria-labelledby', labelText.id);

  const formItem = el(
    'div',
    'lt-form-item',
    label,
    el('div', 'lt-form-blank', switchControl),
    el('div', 'lt-form-feedback'),
  );
  const header = el('div', 'lt-drawer-header', '设置');
  header.id = 'lt-drawer-title';
  const body = el('div', 'lt-drawer-body', formItem);
  const panel = el('div', 'lt-drawer', header, body);
  panel.tabIndex = -1;
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-modal', 'true');
  panel.setAttribute('aria-labelledby', header.id);
  const mask = el('div', 'lt-drawer-mask');
  const drawerLayer = el('div', 'lt-drawer-layer', mask, panel);
  drawerLayer.dataset.state = 'closed';

  root.replaceChildren(frame, drawerLayer);

  // ---- divider dragging --------------------------------------------------------------------------
  let dragging = false;
  let grabOffset = 0;

  const dragTo = (pointerX: number): void => {
    const box = split.getBoundingClientRect();
    const usable = box.width - DIVIDER_WIDTH;
    if (!(usable > 0)) return; // no room for panes: no share to speak of
    let x = pointerX - box.left - grabOffset;
    x = Math.max(x, MIN_SHARE * usable);
    x = Math.min(x, MAX_SHARE * usable, usable);
    const share = x / usable;
    applyShare(share);
    settings.reportShare(share);
  };

  const endDrag = (): void => {
    if (!dragging) return;
    dragging = false;
    divider.classList.remove('is-dragging');
    document.documentElement.classList.remove('lt-col-resizing');
    window.removeEventListener('mousemove', onDragMove, true);
    window.removeEventListener('mouseup', onDragEnd, true);
    window.removeEventListener('blur', endDrag);
  };

  const onDragMove = (event: MouseEvent): void => {
    // A release outside the window that never reached us: the drag is over.
    if ((event.buttons & 1) === 0) {
      endDrag();
      return;
    }
    event.preventDefault();
    dragTo(event.clientX);
  };

  const onDragEnd = (event: MouseEvent): void => {
    if (event.button === 0) endDrag();
  };

  divider.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || dragging) return;
    event.preventDefault(); // no text selection, no focus change
    dragging = true;
    grabOffset = event.clientX - divider.getBoundingClientRect().left;
    divider.classList.add('is-dragging');
    document.documentElement.classList.add('lt-col-resizing');
    window.addEventListener('mousemove', onDragMove, true);
    window.addEventListener('mouseup', onDragEnd, true);
    window.addEventListener('blur', endDrag);
    dragTo(event.clientX);
  });

  // ---- settings button ---------------------------------------------------------------------------
  settingsButton.addEventListener('click', () => {
    // Restart the ring on every click.
    settingsButton.classList.remove('is-rippling');
    void settingsButton.offsetWidth;
    settingsButton.classList.add('is-rippling');
    openDrawer();
  });
  settingsButton.addEventListener('animationend', () => settingsButton.classList.remove('is-rippling'));

  // ---- drawer ------------------------------------------------------------------------------------
  let drawerOpen = false;
  let returnFocusTo: HTMLElement | null = null;

  const focusables = (): HTMLElement[] => [switchControl];

  function openDrawer(): void {
    if (drawerOpen) return;
    drawerOpen = true;
    const active = document.activeElement;
    returnFocusTo = active instanceof HTMLElement && active !== document.body ? active : settingsButton;
    drawerLayer.classList.add('is-open');
    drawerLayer.dataset.state = 'opening';
    switchControl.focus({ preventScroll: true });
    frame.inert = true;
  }

  function closeDrawer(): void {
    if (!drawerOpen) return;
    drawerOpen = false;
    frame.inert = false;
    drawerLayer.classList.remove('is-open');
    drawerLayer.dataset.state = 'closing';
    switchPressed(false);
    const target = returnFocusTo && returnFocusTo.isConnected ? returnFocusTo : settingsButton;
    returnFocusTo = null;
    target.focus({ preventScroll: true });
  }

  const settle = (event: TransitionEvent): void => {
    if (event.target !== panel || event.propertyName !== 'transform') return;
    drawerLayer.dataset.state = drawerOpen ? 'open' : 'closed';
  };
  panel.addEventListener('transitionend', settle);

  // A press on the mask must not take focus out of the drawer; the click then closes it.
  mask.addEventListener('mousedown', (event) => event.preventDefault());
  mask.addEventListener('click', () => closeDrawer());

  document.addEventListener(
    'keydown',
    (event) => {
      if (!drawerOpen) return; // Esc with the drawer closed belongs to whoever has focus
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        closeDrawer();
      } else if (event.key === 'Tab') {
        // Keep the keyboard inside the drawer.
        const list = focusables();
        const at = list.indexOf(document.activeElement as HTMLElement);
        const step = event.shiftKey ? -1 : 1;
        const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
        event.preventDefault();
        list[next].focus();
      }
    },
    true,
  );
  document.addEventListener(
    'focusin',
    (event) => {
      if (drawerOpen && event.target instanceof Node && !panel.contains(event.target)) {
        switchControl.focus({ preventScroll: true });
      }
    },
    true,
  );

  // ---- switch ------------------------------------------------------------------------------------
  let enhanced = settings.enhanced;
  let spaceHeld = false;

  const showSwitch = (): void => {
    switchControl.classList.toggle('is-on', enhanced);
    switchControl.setAttribute('aria-checked', String(enhanced));
  };
  showSwitch();

  function switchPressed(on: boolean): void {
    switchControl.classList.toggle('is-pressed', on);
    if (!on) spaceHeld = false;
  }

  const toggle = (): void => {
    enhanced = !enhanced;
    showSwitch();
    settings.setEnhanced(enhanced);
  };

  switchControl.addEventListener('mousedown', (event) => {
    if (event.button === 0) switchPressed(true);
  });
  switchControl.addEventListener('mouseup', () => {
    if (!spaceHeld) switchPressed(false);
  });
  switchControl.addEventListener('mouseleave', () => {
    if (!spaceHeld) switchPressed(false);
  });
  switchControl.addEventListener('click', (event) => {
    if (event.button === 0) toggle();
  });
  switchControl.addEventListener('keydown', (event) => {
    if (event.key !== ' ') return;
    event.preventDefault(); // no page scroll
    spaceHeld = true;
    switchPressed(true);
  });
  switchControl.addEventListener('keyup', (event) => {
    if (event.key !== ' ' || !spaceHeld) return;
    event.preventDefault();
    switchPressed(false);
    toggle();
  });
  switchControl.addEventListener('blur', () => switchPressed(false));

  return { editorPane, graphArea };
}
