// A drawing's small picture for My drawings: its lines scaled into a
// square of SIZE units and rounded to whole units, as one SVG path per
// colour. A picture is small whatever the drawing (at most MOST_PATH
// characters), so that many fit in the browser's storage; the page draws
// it inline (its address rules allow no data: images).
import { drawingBounds } from './drawing_view.mjs';

export const SIZE = 64;
const MOST_PATH = 6000;
const SVG = 'http://www.w3.org/2000/svg';

// [{ stroke, d }] for the lines ({ x1, y1, x2, y2, stroke }).
export function pictureOf(lines) {
  const bounds = drawingBounds(lines);
  if (!bounds) return [];
  const span = Math.max(bounds.right - bounds.left, bounds.bottom - bounds.top, 1);
  const scale = (SIZE - 4) / span;
  const offsetX = (SIZE - (bounds.right - bounds.left) * scale) / 2 - bounds.left * scale;
  const offsetY = (SIZE - (bounds.bottom - bounds.top) * scale) / 2 - bounds.top * scale;
  const paths = new Map();
  let length = 0;
  const at = {};
  for (const line of lines) {
    const x1 = Math.round(line.x1 * scale + offsetX), y1 = Math.round(line.y1 * scale + offsetY);
    const x2 = Math.round(line.x2 * scale + offsetX), y2 = Math.round(line.y2 * scale + offsetY);
    const stroke = line.stroke || '#000000';
    const previous = at[stroke];
    // A line too short to see at this size adds nothing, unless it is all.
    if (x1 === x2 && y1 === y2 && paths.has(stroke)) continue;
    const part = previous && previous.x === x1 && previous.y === y1 ? `L${x2} ${y2}` : `M${x1} ${y1}L${x2} ${y2}`;
    if (length + part.length > MOST_PATH) break;
    paths.set(stroke, (paths.get(stroke) || '') + part);
    at[stroke] = { x: x2, y: y2 };
    length += part.length;
  }
  return Array.from(paths, ([stroke, d]) => ({ stroke, d }));
}

// The picture as an <svg> on white paper; decorative, so hidden from
// screen readers (the drawing's name says what it is).
export function pictureSvg(document, picture) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', `0 0 ${SIZE} ${SIZE}`);
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'picture');
  for (const { stroke, d } of Array.isArray(picture) ? picture : []) {
    if (typeof d !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(stroke)) continue;
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    path.setAttribute('stroke', stroke);
    path.setAttribute('fill', 'none');
    path.setAttribute('stroke-width', '1.5');
    path.setAttribute('stroke-linecap', 'round');
    svg.append(path);
  }
  return svg;
}
