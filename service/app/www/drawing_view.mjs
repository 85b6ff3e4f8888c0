// What part of the page the drawing's view shows: the whole page, or the
// drawing itself with a margin, with a scale bar in centimetres on paper.
// Lengths are in points (1/72 inch) unless named px.

export const POINTS_PER_CM = 72 / 2.54;

// The smallest box holding every line's ends and the turtle's places,
// with half of the widest pen around it; null for nothing at all.
export function drawingBounds(lines, places = []) {
  let box = null;
  let pen = 0;
  const take = (x, y) => {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    if (!box) box = { left: x, top: y, right: x, bottom: y };
    box.left = Math.min(box.left, x);
    box.top = Math.min(box.top, y);
    box.right = Math.max(box.right, x);
    box.bottom = Math.max(box.bottom, y);
  };
  for (const line of lines) {
    take(line.x1, line.y1);
    take(line.x2, line.y2);
    pen = Math.max(pen, line.width || 0);
  }
  for (const place of places) take(place.x, place.y);
  if (!box) return null;
  return { left: box.left - pen / 2, top: box.top - pen / 2, right: box.right + pen / 2, bottom: box.bottom + pen / 2 };
}

// The viewBox [x, y, width, height] that shows `bounds` whole in a view
// of `aspect` (width / height), with `margin` of its size around it and
// at least `least` points across, so that a dot is not blown up to fill
// the screen. Without bounds, the page.
export function fittedView(bounds, page, aspect, { margin = 0.08, least = 2 * POINTS_PER_CM } = {}) {
  if (!bounds) return [0, 0, page.width, page.height];
  let width = Math.max(bounds.right - bounds.left, least / 4);
  let height = Math.max(bounds.bottom - bounds.top, least / 4);
  width *= 1 + 2 * margin;
  height *= 1 + 2 * margin;
  width = Math.max(width, least);
  height = Math.max(height, least);
  if (width / height < aspect) width = height * aspect;
  else height = width / aspect;
  const middleX = (bounds.left + bounds.right) / 2, middleY = (bounds.top + bounds.bottom) / 2;
  return [middleX - width / 2, middleY - height / 2, width, height];
}

// The whole page, as the view's viewBox, with a little of the desk
// around it so that its edge shows.
export function pageView(page) {
  const margin = Math.max(page.width, page.height) / 100;
  return [-margin, -margin, page.width + 2 * margin, page.height + 2 * margin];
}

// Screen pixels per point when `view` is shown meet-fitted in a box of
// widthPx by heightPx.
export function pixelsPerPoint(view, widthPx, heightPx) {
  return Math.min(widthPx / view[2], heightPx / view[3]);
}

const NICE_CM = [0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100];

// The longest round length in cm whose bar is at most `mostPx` long at
// `pxPerPoint`, and its length in px; the shortest if none is.
export function scaleBar(pxPerPoint, mostPx) {
  const pxPerCm = pxPerPoint * POINTS_PER_CM;
  let cm = NICE_CM[0];
  for (const length of NICE_CM) if (length * pxPerCm <= mostPx) cm = length;
  return { cm, px: cm * pxPerCm };
}

// How large the turtle is drawn, in points: about 24 screen pixels while
// the view is of ordinary size, growing with a larger view (a beamer) up
// to twice that, and never larger than a fifth of what is in view.
export function turtleSize(pxPerPoint, viewWidthPx, view) {
  const px = 24 * Math.min(2, Math.max(1, viewWidthPx / 480));
  return Math.min(px / pxPerPoint, Math.min(view[2], view[3]) / 5);
}
