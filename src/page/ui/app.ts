// The one view of the page: a frame holding the editor pane, a draggable divider and the right pane
// (toolbar with the settings button, graph area), and the settings drawer that slides in over the
// whole window. Built once; only the divider (divider_drag.ts), the drawer (settings_drawer.ts) and
// the switch (enhanced_switch.ts) change afterwards.
import './app.css';
import { attachDividerDrag } from './divider_drag';
import { el } from './dom';
import { createEnhancedSwitch } from './enhanced_switch';
import type { SettingsStore } from './settings';
import { attachSettingsDrawer } from './settings_drawer';
import { settingsOutline } from './settings_icon';

export interface AppView {
  editorPane: HTMLElement;
  graphArea: HTMLElement;
}

export function createApp(root: HTMLElement, settings: SettingsStore): AppView {
  root.classList.add('lt-root');
  document.documentElement.classList.add('lt-document');

  // Frame and split.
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

  // Settings drawer: a form of one row, the label and the switch.
  const labelText = el('span', 'lt-form-label-text', '增强感知');
  labelText.id = 'lt-enhanced-label';
  const asterisk = el('span', 'lt-form-label-asterisk', '\u00a0*');
  asterisk.setAttribute('aria-hidden', 'true');
  const label = el('div', 'lt-form-label', labelText, asterisk);
  const enhancedSwitch = createEnhancedSwitch(settings, labelText.id);

  const formItem = el(
    'div',
    'lt-form-item',
    label,
    el('div', 'lt-form-blank', enhancedSwitch.element),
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

  root.replaceChildren(frame, drawerLayer);

  attachDividerDrag(split, divider, applyShare, settings);
  attachSettingsDrawer({
    frame, layer: drawerLayer, panel, mask, button: settingsButton, first: enhancedSwitch.element,
    onClose: () => enhancedSwitch.setPressed(false),
  });

  return { editorPane, graphArea };
}
