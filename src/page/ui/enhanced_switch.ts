// The "增强感知" switch in the settings drawer: shows the enhanced setting, toggles on a click or on
// releasing Space while focused, and reports every toggle to the settings at once. The knob
// stretches while the rail is pressed (by the mouse or by Space held).
import { el } from './dom';
import type { SettingsStore } from './settings';

export interface EnhancedSwitch {
  element: HTMLElement;
  /** Shows the switch pressed or released; a release also forgets a held Space. */
  setPressed(on: boolean): void;
}

export function createEnhancedSwitch(settings: SettingsStore, labelledBy: string): EnhancedSwitch {
  const knob = el('div', 'lt-switch-knob');
  const rail = el('div', 'lt-switch-rail', knob);
  const control = el('div', 'lt-switch', rail);
  control.tabIndex = 0;
  control.setAttribute('role', 'switch');
  control.setAttribute('aria-labelledby', labelledBy);

  let enhanced = settings.enhanced;
  let spaceHeld = false;

  const show = (): void => {
    control.classList.toggle('is-on', enhanced);
    control.setAttribute('aria-checked', String(enhanced));
  };
  show();

  function setPressed(on: boolean): void {
    control.classList.toggle('is-pressed', on);
    if (!on) spaceHeld = false;
  }

  const toggle = (): void => {
    enhanced = !enhanced;
    show();
    settings.setEnhanced(enhanced);
  };

  control.addEventListener('mousedown', (event) => {
    if (event.button === 0) setPressed(true);
  });
  control.addEventListener('mouseup', () => {
    if (!spaceHeld) setPressed(false);
  });
  control.addEventListener('mouseleave', () => {
    if (!spaceHeld) setPressed(false);
  });
  control.addEventListener('click', (event) => {
    if (event.button === 0) toggle();
  });
  control.addEventListener('keydown', (event) => {
    if (event.key !== ' ') return;
    event.preventDefault(); // no page scroll
    spaceHeld = true;
    setPressed(true);
  });
  control.addEventListener('keyup', (event) => {
    if (event.key !== ' ' || !spaceHeld) return;
    event.preventDefault();
    setPressed(false);
    toggle();
  });
  control.addEventListener('blur', () => setPressed(false));

  return { element: control, setPressed };
}
