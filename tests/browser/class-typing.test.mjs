// Thirty pupils behind one address (a school's), each with the page open
// and typing: none is refused or reset for being many. The suite types
// for 10 s; bench/class types for the full 60 s.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { testBench } from './support.mjs';
import { classTypes } from './class.mjs';

const bench = testBench();

test('thirty pupils from one address open the page and type, all served', async () => {
  const seconds = Number(process.env.CLASS_SECONDS || 10);
  const { problems, busy } = await classTypes(bench.browser, bench.service.origin, { pupils: 30, seconds });
  assert.deepEqual(problems, []);
  console.log(`previews asked again after a 503: ${busy}`);
});
