// A batch's queue and how its PDFs are fetched together.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { groupsWithin, idsAddress, partName, runQueue } from '../../../service/app/www/batch_queue.mjs';

const later = () => new Promise((resolve) => setImmediate(resolve));

test('every item is worked on, two at a time, in order', async () => {
  let running = 0, most = 0;
  const started = [];
  const queue = runQueue(Array.from({ length: 25 }, (_, i) => i), async (item) => {
    started.push(item);
    most = Math.max(most, ++running);
    await later();
    running--;
  });
  await queue.done;
  assert.deepEqual(started, Array.from({ length: 25 }, (_, i) => i));
  assert.equal(most, 2);
});

test('once stopped, the items not begun are skipped and named', async () => {
  const worked = [], skipped = [];
  let queue;
  queue = runQueue(['a', 'b', 'c', 'd', 'e'], async (item) => {
    worked.push(item);
    if (item === 'b') queue.stop();
    await later();
  }, { skipped: (item) => skipped.push(item) });
  await queue.done;
  assert.deepEqual(worked, ['a', 'b']);
  assert.deepEqual(skipped, ['c', 'd', 'e']);
  await runQueue([], () => assert.fail('nothing to do')).done;
});

test('PDFs are grouped within the service\'s count and size', () => {
  const of = (...sizes) => sizes.map((bytes, i) => ({ id: `p${i}`, bytes }));
  const cases = [
    [of(...Array(25).fill(1)), { most: 20 }, [20, 5]],
    [of(...Array(25).fill(1)), { most: 100 }, [25]],
    [of(5, 5, 5, 5), { most: 20, bytes: 10 }, [2, 2]],
    [of(5, 30, 5), { most: 20, bytes: 10 }, [1, 1, 1]], // too large alone: a group of its own
    [of(), { most: 20 }, []],
  ];
  for (const [entries, limits, sizes] of cases) {
    const groups = groupsWithin(entries, limits);
    assert.deepEqual(groups.map((g) => g.length), sizes, JSON.stringify(limits));
    assert.deepEqual(groups.flat(), entries, 'nothing lost, nothing moved');
  }
});

test('a group\'s address and the names of its parts', () => {
  assert.equal(idsAddress('/joined', [{ id: 'ab' }, { id: 'c d' }]), '/joined?id=ab&id=c%20d');
  assert.equal(partName('turtle2pdf', '.zip', 0, 1), 'turtle2pdf.zip');
  assert.equal(partName('turtle2pdf', '.pdf', 1, 3), 'turtle2pdf-2-of-3.pdf');
});
