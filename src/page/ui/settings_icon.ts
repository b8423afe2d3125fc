// The settings button's icon, the gear outline `SettingsOutline`: 18 × 18 px in a 512-unit view box,
// no fill, stroked in the current colour with round caps and joins.

const SVG_NS = 'http://www.w3.org/2000/svg';
// Eight teeth around the body, with the hole of radius 64 in the middle.
const GEAR_OUTLINE =
  'M215.4 93L216.6 43.6A216 216 0 0 1 295.4 43.6L296.6 93A168 168 0 0 1 342.5 112L378.3 78A216 216 0 0 1 434 133.7' +
  'L400 169.5A168 168 0 0 1 419 215.4L468.4 216.6A216 216 0 0 1 468.4 295.4L419 296.6A168 168 0 0 1 400 342.5' +
  'L434 378.3A216 216 0 0 1 378.3 434L342.5 400A168 168 0 0 1 296.6 419L295.4 468.4A216 216 0 0 1 216.6 468.4' +
  'L215.4 419A168 168 0 0 1 169.5 400L133.7 434A216 216 0 0 1 78 378.3L112 342.5A168 168 0 0 1 93 296.6' +
  'L43.6 295.4A216 216 0 0 1 43.6 216.6L93 215.4A168 168 0 0 1 112 169.5L78 133.7A216 216 0 0 1 133.7 78' +
  'L169.5 112A168 168 0 0 1 215.4 93Z';

/** The gear outline `SettingsOutline`, 18 × 18 px, stroked in the current colour. */
export function settingsOutline(): SVGSVGElement {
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
