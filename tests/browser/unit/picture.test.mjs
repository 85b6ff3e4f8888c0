// The small picture of a drawing kept in My drawings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SIZE, pictureOf } from '../../../service/app/www/picture.mjs';

const line = (x1, y1, x2, y2, stroke = '#000000') => ({ x1, y1, x2, y2, stroke });

test('the drawing fills the picture, one path a colour, joined where lines meet', () => {
  const square = [line(300, 442, 300, 342), line(300, 342, 400, 342, '#ff0000'),
    line(400, 342, 400, 442, '#ff0000'), line(400, 442, 300, 442)];
  assert.deepEqual(pictureOf(square), [
    { stroke: '#000000', d: `M2 ${SIZE - 2}L2 2M${SIZE - 2} ${SIZE - 2}L2 ${SIZE - 2}` },
    { stroke: '#ff0000', d: `M2 2L${SIZE - 2} 2L${SIZE - 2} ${SIZE - 2}` },
  ]);
  assert.deepEqual(pictureOf([]), []);
});

test('a picture stays small whatever the drawing', () => {
  const many = Array.from({ length: 20000 }, (_, i) =>
    line(Math.cos(i) * 200 + 300, Math.sin(i) * 200 + 400, Math.cos(i + 1) * 200 + 300, Math.sin(i + 1) * 200 + 400));
  const picture = pictureOf(many);
  const size = JSON.stringify(picture).length;
  assert.ok(size < 7000, `${size} characters`);
  assert.match(picture[0].d, /^M\d+ \d+L/);
});
