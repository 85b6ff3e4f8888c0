// The drawing on screen: the compiler's SVG inside a view that shows the
// whole page or fits the drawing, with the page's edge, a scale bar in
// centimetres on paper, and the turtle, drawn at a size people can see and
// placed by the frames a player sends. The lines not yet drawn in a frame
// are hidden, the one being drawn is drawn in part.
import { t } from './words.mjs';
import {
  drawingBounds, fittedView, pageView, pixelsPerPoint, scaleBar, turtleSize,
} from './drawing_view.mjs';
import { frameAt, readWalk } from './turtle_player.mjs';

const SVG = 'http://www.w3.org/2000/svg';

function element(name, attributes = {}) {
  const made = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, String(value));
  return made;
}

// A turtle seen from above, facing up, one unit long, its middle where
// the pen is: a shell, a head, four legs and a tail, with a light edge
// that shows on any colour of line.
function turtleShape() {
  const turtle = element('g', { id: 'turtle-mark', class: 'turtle', 'aria-hidden': 'true' });
  const body = element('g', { fill: '#2e8540', stroke: '#ffffff', 'stroke-width': 0.04 });
  for (const [x, y] of [[-0.27, -0.2], [0.27, -0.2], [-0.27, 0.22], [0.27, 0.22]])
    body.append(element('ellipse', { cx: x, cy: y, rx: 0.1, ry: 0.07 }));
  body.append(element('path', { d: 'M-0.06 0.32L0 0.46L0.06 0.32Z' }));
  body.append(element('circle', { cx: 0, cy: -0.38, r: 0.11 }));
  body.append(element('ellipse', { cx: 0, cy: 0.02, rx: 0.25, ry: 0.32 }));
  const shell = element('path', {
    d: 'M0 -0.18L0.13 -0.07L0.13 0.11L0 0.22L-0.13 0.11L-0.13 -0.07Z',
    fill: '#1b5e2b', stroke: 'none',
  });
  turtle.append(body, shell);
  return turtle;
}

// The compiler's SVG as an element of this page, or null.
function parsed(text) {
  const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  if (svg.nodeName !== 'svg' || svg.namespaceURI !== SVG) return null;
  const box = (svg.getAttribute('viewBox') || '').split(/[\s,]+/).map(Number);
  const width = box.length === 4 && box[2] > 0 ? box[2] : parseFloat(svg.getAttribute('width')) || 595;
  const height = box.length === 4 && box[3] > 0 ? box[3] : parseFloat(svg.getAttribute('height')) || 842;
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  for (const [key, value] of [['x', 0], ['y', 0], ['width', width], ['height', height]]) svg.setAttribute(key, value);
  return { svg: document.importNode(svg, true), page: { width, height } };
}

function factsOf(svg) {
  const meta = svg.querySelector('metadata#turtle');
  const read = (name) => (meta ? meta.getAttribute(name) : null);
  return {
    statements: read('data-statements'), steps: read('data-steps'), stepsCut: read('data-steps-cut'),
    endX: read('data-end-x'), endY: read('data-end-y'), endHeading: read('data-end-heading'),
  };
}

function linesOf(elements) {
  return elements.map((line) => ({
    x1: Number(line.getAttribute('x1')), y1: Number(line.getAttribute('y1')),
    x2: Number(line.getAttribute('x2')), y2: Number(line.getAttribute('y2')),
    at: line.getAttribute('data-at'), stroke: line.getAttribute('stroke'),
    width: Number(line.getAttribute('stroke-width')) || 1,
  }));
}

// The view in `sheet`; `bar` (optional) is where the scale bar goes.
// `label(lines)` is what a screen reader hears of the drawing.
export function createTurtleView({ sheet, bar = null, label }) {
  let shown = null; // { view, drawing, page, walk, lines, elements, partial, turtle }
  let mode = 'page';
  let visible = Infinity; // lines shown now
  let lastFrame = null;

  const viewBox = () => {
    if (!shown) return [0, 0, 595, 842];
    if (mode === 'page') return pageView(shown.page);
    const box = sheet.getBoundingClientRect();
    return view.fittedBox(box.width > 0 && box.height > 0 ? box.width / box.height : shown.page.width / shown.page.height);
  };

  // Sizes that depend on how large the view is on screen.
  const measure = () => {
    if (!shown) return;
    const box = viewBox();
    shown.view.setAttribute('viewBox', box.join(' '));
    const rect = shown.view.getBoundingClientRect();
    if (rect.width === 0) return;
    const scale = pixelsPerPoint(box, rect.width, rect.height);
    shown.turtleSize = turtleSize(scale, rect.width, box);
    if (lastFrame) placeTurtle(lastFrame);
    if (bar) {
      const { cm, px } = scaleBar(scale, Math.min(160, rect.width / 3));
      bar.hidden = false;
      bar.style.setProperty('--bar', `${px}px`);
      bar.querySelector('.bar-label').textContent = t('{1} cm', cm);
    }
  };

  const placeTurtle = (frame) => {
    const size = shown.turtleSize || 24;
    shown.turtle.setAttribute('transform',
      `translate(${frame.x} ${frame.y}) rotate(${frame.heading}) scale(${size})`);
  };

  const resize = new ResizeObserver(() => measure());
  resize.observe(sheet);

  const view = {
    // Shows the drawing of `text` (the compiler's SVG); false when it is no drawing.
    show(text) {
      const made = parsed(text);
      if (!made) return false;
      const elements = Array.from(made.svg.querySelectorAll('line'));
      const lines = linesOf(elements);
      const walk = readWalk(factsOf(made.svg), lines, made.page.height);
      const outer = element('svg', { class: 'view', preserveAspectRatio: 'xMidYMid meet', role: 'img' });
      outer.setAttribute('aria-label', label(lines.length));
      const edge = element('rect', {
        class: 'page-edge', width: made.page.width, height: made.page.height, fill: 'none',
        stroke: '#6b7580', 'vector-effect': 'non-scaling-stroke',
      });
      const partial = element('line', { class: 'partial', visibility: 'hidden', 'stroke-linecap': 'butt' });
      const turtle = turtleShape();
      outer.append(made.svg, edge, partial, turtle);
      made.svg.id = 'drawing';
      sheet.replaceChildren(outer);
      shown = { view: outer, drawing: made.svg, page: made.page, walk, lines, elements, partial, turtle };
      visible = Infinity;
      lastFrame = null;
      measure();
      view.showFrame(frameAt(walk, walk.total));
      return true;
    },
    get walk() { return shown ? shown.walk : null; },
    get page() { return shown ? shown.page : null; },
    get drawing() { return shown ? shown.drawing : null; },
    get lines() { return shown ? shown.lines : []; },
    get mode() { return mode; },
    // The viewBox that fits the drawing into a view of `aspect`.
    fittedBox(aspect) {
      if (!shown) return null;
      const end = shown.walk.poses[shown.walk.poses.length - 1];
      return fittedView(drawingBounds(shown.lines, [shown.walk.poses[0], end]), shown.page, aspect);
    },
    // 'page' or 'fit'.
    setMode(next) {
      mode = next === 'fit' ? 'fit' : 'page';
      measure();
    },
    // Shows a player's frame: its lines whole, the next in part, the turtle.
    showFrame(frame) {
      if (!shown) return;
      const count = Math.min(frame.lines, shown.elements.length);
      const from = Math.min(count, visible), to = Math.max(count, Math.min(visible, shown.elements.length));
      for (let i = from; i < to; i++) {
        if (i < count) shown.elements[i].removeAttribute('visibility');
        else shown.elements[i].setAttribute('visibility', 'hidden');
      }
      visible = count;
      const next = shown.elements[count];
      if (frame.partial > 0 && next) {
        for (const name of ['stroke', 'stroke-width']) shown.partial.setAttribute(name, next.getAttribute(name));
        shown.partial.setAttribute('x1', next.getAttribute('x1'));
        shown.partial.setAttribute('y1', next.getAttribute('y1'));
        shown.partial.setAttribute('x2', frame.x);
        shown.partial.setAttribute('y2', frame.y);
        shown.partial.removeAttribute('visibility');
      } else {
        shown.partial.setAttribute('visibility', 'hidden');
      }
      lastFrame = frame;
      placeTurtle(frame);
    },
    // A copy of the whole drawing on its page, without the turtle: what
    // is printed.
    printCopy() {
      if (!shown) return null;
      const copy = shown.drawing.cloneNode(true);
      copy.removeAttribute('id');
      copy.querySelectorAll('line[visibility]').forEach((line) => line.removeAttribute('visibility'));
      copy.removeAttribute('x');
      copy.removeAttribute('y');
      copy.setAttribute('width', `${shown.page.width}pt`);
      copy.setAttribute('height', `${shown.page.height}pt`);
      return copy;
    },
    measure,
  };
  return view;
}
