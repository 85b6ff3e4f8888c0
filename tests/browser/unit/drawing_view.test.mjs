// Fitting the view to the drawing, and the scale bar beside it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  POINTS_PER_CM, drawingBounds, fittedView, pixelsPerPoint, scaleBar, turtleSize,
} from '../../../service/app/www/drawing_view.mjs';

const a4 = { width: 595, height: 842 };
const aspect = a4.width / a4.height;

test('the bounds hold every line, the pen and the turtle', () => {
  const square = [[300, 442, 300, 342], [300, 342, 400, 342], [400, 342, 400, 442], [400, 442, 300, 442]]
    .map(([x1, y1, x2, y2]) => ({ x1, y1, x2, y2, width: 4 }));
  assert.deepEqual(drawingBounds(square), { left: 298, top: 340, right: 402, bottom: 444 });
  assert.deepEqual(drawingBounds([], [{ x: 300, y: 442 }]), { left: 300, top: 442, right: 300, bottom: 442 });
  assert.equal(drawingBounds([]), null);
});

test('the fitted view holds the drawing with a margin, in the view\'s shape', () => {
  const bounds = { left: 100, top: 300, right: 500, bottom: 400 };
  const [x, y, width, height] = fittedView(bounds, a4, aspect);
  assert.ok(x < 100 && x + width > 500 && y < 300 && y + height > 400, 'the drawing is inside');
  assert.ok(Math.abs(width / height - aspect) < 1e-9, 'the shape of the view');
  assert.ok(Math.abs(width - 400 * 1.16) < 1e-9, 'the wide side sets the size, with 8 % each side');
  assert.ok(Math.abs(x + width / 2 - 300) < 1e-9 && Math.abs(y + height / 2 - 350) < 1e-9, 'centred');
  // A dot or a short line is not blown up past 2 cm across.
  const dot = fittedView({ left: 300, top: 442, right: 300, bottom: 442 }, a4, aspect);
  assert.ok(Math.abs(dot[2] - 2 * POINTS_PER_CM) < 1e-9, `${dot[2]}`);
  assert.deepEqual(fittedView(null, a4, aspect), [0, 0, 595, 842], 'nothing drawn: the page');
});

test('the scale bar is a round length in cm that fits', () => {
  const cases = [
    // px per point, most px, cm, why
    [0.7, 150, 5, 'a whole A4 page 420 px wide'],
    [1.4, 150, 2, 'at twice the size'],
    [20, 150, 0.2, 'a tiny drawing fitted'],
    [1000, 150, 0.1, 'nothing fits: the shortest'],
  ];
  for (const [scale, most, cm, why] of cases) {
    const bar = scaleBar(scale, most);
    assert.equal(bar.cm, cm, why);
    assert.ok(Math.abs(bar.px - cm * POINTS_PER_CM * scale) < 1e-9, why);
  }
  assert.equal(pixelsPerPoint([0, 0, 595, 842], 595, 2000), 1, 'the narrower side sets the scale');
});

test('the turtle is about 24 px in an ordinary view and grows on a beamer', () => {
  const page = [0, 0, 595, 842];
  assert.equal(turtleSize(0.5, 300, page), 48, '24 px at half a pixel a point');
  assert.equal(turtleSize(1, 1200, page), 48, 'twice as large on a large view');
  assert.ok(turtleSize(100, 400, [0, 0, 10, 14]) <= 2, 'at most a fifth of what is in view');
});
