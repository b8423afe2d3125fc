// The settings drawer's behaviour: the settings button (with its ring on every click) opens it,
// a click on the mask or Esc closes it. While open, the frame behind is inert, keyboard focus
// starts on the switch and is kept inside the drawer; on closing it returns to whatever had it
// before. The drawer's state (opening, open, closing, closed) follows the panel's slide.
export interface DrawerParts {
  frame: HTMLElement;
  layer: HTMLElement;
  panel: HTMLElement;
  mask: HTMLElement;
  button: HTMLButtonElement;
  /** The drawer's one focusable control. */
  first: HTMLElement;
  /** Called when the drawer closes (the switch lets go of a held Space). */
  onClose(): void;
}

export function attachSettingsDrawer(p: DrawerParts): void {
  const { frame, layer, panel, mask, button, first } = p;
  let open = false;
  let returnFocusTo: HTMLElement | null = null;
  layer.dataset.state = 'closed';

  const focusables = (): HTMLElement[] => [first];

  function openDrawer(): void {
    if (open) return;
    open = true;
    const active = document.activeElement;
    returnFocusTo = active instanceof HTMLElement && active !== document.body ? active : button;
    layer.classList.add('is-open');
    layer.dataset.state = 'opening';
    first.focus({ preventScroll: true });
    frame.inert = true;
  }

  function closeDrawer(): void {
    if (!open) return;
    open = false;
    frame.inert = false;
    layer.classList.remove('is-open');
    layer.dataset.state = 'closing';
    p.onClose();
    const target = returnFocusTo && returnFocusTo.isConnected ? returnFocusTo : button;
    returnFocusTo = null;
    target.focus({ preventScroll: true });
  }

  button.addEventListener('click', () => {
    // Restart the ring on every click.
    button.classList.remove('is-rippling');
    void button.offsetWidth;
    button.classList.add('is-rippling');
    openDrawer();
  });
  button.addEventListener('animationend', () => button.classList.remove('is-rippling'));

  panel.addEventListener('transitionend', (event: TransitionEvent) => {
    if (event.target !== panel || event.propertyName !== 'transform') return;
    layer.dataset.state = open ? 'open' : 'closed';
  });

  // A press on the mask must not take focus out of the drawer; the click then closes it.
  mask.addEventListener('mousedown', (event) => event.preventDefault());
  mask.addEventListener('click', () => closeDrawer());

  document.addEventListener(
    'keydown',
    (event) => {
      if (!open) return; // Esc with the drawer closed belongs to whoever has focus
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
      if (open && event.target instanceof Node && !panel.contains(event.target)) {
        first.focus({ preventScroll: true });
      }
    },
    true,
  );
}
