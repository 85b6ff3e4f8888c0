// My drawings in a browser's storage: several kept side by side, a link
// or an example never overwriting one, delete and undo, forgetting all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { drawingToOpen, freshName, openDrawings } from '../../../service/app/www/drawings.mjs';

// A Storage in memory, refusing writes past `room` characters.
function memoryStorage(room = Infinity, entries = {}) {
  const map = new Map(Object.entries(entries));
  const used = () => [...map].reduce((sum, [k, v]) => sum + k.length + v.length, 0);
  return {
    map,
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem(key, value) {
      const before = map.get(key);
      map.set(key, String(value));
      if (used() > room) {
        if (before === undefined) map.delete(key);
        else map.set(key, before);
        throw new DOMException('full', 'QuotaExceededError');
      }
    },
    removeItem: (key) => map.delete(key),
  };
}

function drawingsIn(storage) {
  let clock = 1000, id = 0;
  return openDrawings(storage, { now: () => clock++, makeId: () => `d${++id}` });
}

test('drawings are kept side by side, newest change first, each with its picture', () => {
  const storage = memoryStorage();
  const drawings = drawingsIn(storage);
  const house = drawings.add({ name: 'Haus', code: 'VW 10' });
  const star = drawings.add({ name: 'Stern', code: 'WH 5 [ VW 100 RE 144 ]' });
  assert.deepEqual(drawings.list().map((d) => d.name), ['Stern', 'Haus']);
  assert.ok(drawings.save(house.id, { code: 'VW 20', picture: 'data:image/png;base64,AAAA' }));
  assert.deepEqual(drawings.list().map((d) => [d.name, d.code]), [['Haus', 'VW 20'], ['Stern', star.code]]);
  assert.equal(drawings.picture(house.id), 'data:image/png;base64,AAAA');
  assert.equal(drawings.picture(star.id), null);
  assert.ok(drawings.save(star.id, { pupilKey: 'k1' }), 'a page may keep more with a drawing');
  assert.equal(drawingsIn(storage).get(star.id).pupilKey, 'k1', 'and another page reads it');
  assert.equal(drawings.save('gone', { code: 'x' }), false);
});

test('a new drawing gets the first free name', () => {
  assert.equal(freshName([]), 'Drawing 1');
  assert.equal(freshName(['Drawing 1', 'Drawing 3']), 'Drawing 2');
  const drawings = drawingsIn(memoryStorage());
  drawings.add();
  assert.deepEqual(drawings.add(), { id: 'd2', name: 'Drawing 2', code: '', changed: 1001 });
});

test('a link or an example opens as a new drawing and never overwrites one', () => {
  const drawings = drawingsIn(memoryStorage());
  const mine = drawings.add({ name: 'Meins', code: 'VW 100 RE 90' });
  const shared = { name: 'Von Ada', code: 'WH 3 [ VW 50 RE 120 ]' };
  const opened = drawingToOpen(drawings, { shared, current: mine.id });
  assert.equal(opened.from, 'link');
  assert.notEqual(opened.drawing.id, mine.id);
  assert.equal(drawings.get(mine.id).code, 'VW 100 RE 90', 'the pupil\'s work is kept');
  assert.equal(drawingToOpen(drawings, { shared, current: mine.id }).drawing.id, opened.drawing.id,
    'the same link opened again is not kept twice');
  assert.equal(drawings.list().length, 2);
  assert.deepEqual(drawingToOpen(drawings, { example: { name: 'star', code: 'x' } }), { drawing: null, from: 'example' });
  assert.equal(drawingToOpen(drawings, { current: mine.id }).drawing.id, mine.id, 'this tab\'s drawing');
  assert.equal(drawingToOpen(drawings, { current: 'gone' }).drawing.id, opened.drawing.id, 'else the newest');
  assert.deepEqual(drawingToOpen(drawingsIn(memoryStorage()), {}), { drawing: null, from: 'page' });
});

test('a deleted drawing comes back with its picture; forgetting clears everything of ours', () => {
  const storage = memoryStorage(Infinity, { 'other.key': 'kept' });
  const drawings = drawingsIn(storage);
  const house = drawings.add({ name: 'Haus', code: 'VW 10', picture: 'data:x' });
  drawings.add({ name: 'Baum', code: 'VW 20' });
  const removed = drawings.remove(house.id);
  assert.deepEqual(drawings.list().map((d) => d.name), ['Baum']);
  assert.ok(drawings.restore(removed));
  assert.deepEqual(drawings.list().map((d) => d.name), ['Baum', 'Haus'], 'back in its place');
  assert.equal(drawings.picture(house.id), 'data:x');
  assert.equal(drawings.remove('gone'), null);
  drawings.forget();
  assert.deepEqual([...storage.map.keys()], ['other.key']);
});

test('the one program kept before the list becomes the first drawing', () => {
  const storage = memoryStorage(Infinity, { 'turtle2pdf.code': 'VW 5', 'turtle2pdf.name': 'Alt' });
  const drawings = drawingsIn(storage);
  assert.deepEqual(drawings.list().map((d) => [d.name, d.code]), [['Alt', 'VW 5']]);
  assert.equal(storage.getItem('turtle2pdf.code'), null);
  assert.equal(drawingsIn(storage).list().length, 1, 'once');
});

test('a full or refusing storage says so and loses nothing kept', () => {
  const storage = memoryStorage(400);
  const drawings = drawingsIn(storage);
  const small = drawings.add({ name: 'klein', code: 'VW 1' });
  assert.ok(small);
  assert.equal(drawings.add({ name: 'groß', code: 'VW 1 '.repeat(200) }), null);
  assert.equal(drawings.save(small.id, { code: 'VW 2 '.repeat(200) }), false);
  assert.equal(drawings.get(small.id).code, 'VW 1');
  const refusing = { length: 0, key: () => null, getItem: () => { throw new Error('no'); },
    setItem: () => { throw new Error('no'); }, removeItem: () => {} };
  const none = openDrawings(refusing);
  assert.deepEqual(none.list(), []);
  assert.equal(none.add({ code: 'VW 1' }), null);
});
