// A class in the browser's storage: the pupil's drawing for the class and
// the pupil key kept with it, the teacher's classes apart from the
// drawings, and the names and codes as they are typed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDrawings } from '../../../service/app/www/drawings.mjs';
import { classDrawing, nameFits, newPupilKey, pupilOf } from '../../../service/app/www/class_pupil.mjs';
import { openClasses, teacherLink, tokenOf, typedCode } from '../../../service/app/www/my_classes.mjs';

function memoryStorage() {
  const map = new Map();
  return {
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
  };
}

const klass = { id: 'k2345678901234567890', title: 'Sterne', startCode: 'VW 10' };

test('a class has one drawing in My drawings, begun with its starting code', () => {
  let clock = 0;
  const drawings = openDrawings(memoryStorage(), { now: () => ++clock });
  drawings.add({ name: 'mine', code: 'RE 90' });
  const first = classDrawing(drawings, klass);
  assert.equal(first.code, 'VW 10');
  assert.equal(first.name, 'Sterne');
  drawings.save(first.id, { code: 'VW 20' });
  drawings.add({ name: 'later', code: 'VW 1' });
  const again = classDrawing(drawings, klass);
  assert.equal(again.id, first.id, 'the link opens the same drawing again');
  assert.equal(again.code, 'VW 20', 'with what the pupil drew');
  assert.notEqual(classDrawing(drawings, { ...klass, id: 'another-class-000000' }).id, first.id);
});

test('the pupil key is kept with the class\'s drawings, and found from another drawing', () => {
  const drawings = openDrawings(memoryStorage());
  const drawing = classDrawing(drawings, klass);
  assert.deepEqual(pupilOf(drawings, klass.id, drawing), {}, 'none before the first hand-in');
  drawings.save(drawing.id, { hand: { classId: klass.id, pupil: 'a'.repeat(32), name: 'Ada' } });
  const other = drawings.add({ name: 'other', code: '' });
  assert.deepEqual(pupilOf(drawings, klass.id, other), { pupil: 'a'.repeat(32), name: 'Ada' });
  assert.deepEqual(pupilOf(drawings, 'another-class-000000', other), {});
  const key = newPupilKey();
  assert.match(key, /^[0-9a-f]{32}$/);
  assert.notEqual(newPupilKey(), key);
});

test('a name is one to forty characters, counted as characters', () => {
  for (const [name, fits] of [['Ada', true], ['  Ada  ', true], ['', false], ['   ', false],
    ['x'.repeat(40), true], ['x'.repeat(41), false], ['😀'.repeat(40), true]])
    assert.equal(nameFits(name), fits, name);
});

test('My classes keeps each class\'s token, newest first, apart from My drawings', () => {
  const storage = memoryStorage();
  const classes = openClasses(storage);
  classes.keep({ id: 'old', token: 't1', title: 'A', made: 1 });
  classes.keep({ id: 'new', token: 't2', title: 'B', made: 2 });
  assert.deepEqual(classes.list().map((c) => c.id), ['new', 'old']);
  openDrawings(storage).forget();
  assert.equal(classes.list().length, 2, 'forgetting the drawings leaves the classes');
  classes.forget('old');
  assert.deepEqual(classes.list().map((c) => c.id), ['new']);
  assert.equal(teacherLink('http://h', classes.get('new')), 'http://h/classes/new#t=t2');
  assert.equal(tokenOf('#t=' + '0123456789abcdef'.repeat(2)), '0123456789abcdef'.repeat(2));
  for (const hash of ['', '#t=', '#t=xyz', '#name=a&code=b', '#t=' + 'A'.repeat(32)]) assert.equal(tokenOf(hash), null, hash);
});

test('a code is read as typed: any case, spaces and dashes left out', () => {
  assert.equal(typedCode(' k7m-n3p '), 'K7MN3P');
  assert.equal(typedCode('K7 MN 3P'), 'K7MN3P');
});
