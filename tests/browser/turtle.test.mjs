// Writing turtle code in the browser: the examples, drawing, and a
// mistake in the code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  downloadsInto, examplesDir, openPage, pageCount, readFile, testBench,
} from './support.mjs';

const bench = testBench();

async function replaceSource(page, source) {
  await page.$eval('#source', (area) => (area.value = ''));
  await page.type('#source', source);
}

test('the menu puts an example into the text area', async () => {
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  const star = await readFile(join(examplesDir, 'star.turtle'), 'utf8');
  assert.equal(await page.$eval('#source', (area) => area.value), star, 'preloaded');
  const square = await readFile(join(examplesDir, 'square.turtle'), 'utf8');
  await page.select('#example', 'square');
  await page.waitForFunction((text) => document.querySelector('#source').value === text, {}, square);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('typed turtle code is drawn, previewed and downloaded as a PDF', async () => {
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  await replaceSource(page, 'FARBE blau\nSTIFT 3\nWH 6 [ VW 80 RE 60 ]\n');
  await page.click('form.turtle button[type=submit]');
  await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
  assert.equal(await page.$eval('main h2', (h) => h.textContent), 'Your turtle drawing');
  const preview = await page.waitForSelector('.preview img', { timeout: 5000 });
  assert.ok(await preview.evaluate(async (img) => (await img.decode(), img.naturalWidth > 0)));
  assert.match(await page.$eval('#source', (area) => area.value), /WH 6 \[ VW 80 RE 60 \]/,
    'the code stays for the next try');

  const saved = join(bench.dir.path, 'saved');
  await mkdir(saved);
  const downloads = await downloadsInto(bench.browser, saved);
  await page.click('a.button[href*="/tgetfile/"]');
  const name = await downloads.next();
  assert.equal(name, 'drawing.pdf');
  const pdf = await readFile(join(saved, name));
  assert.equal(pdf.subarray(0, 5).toString('latin1'), '%PDF-');
  await writeFile(join(bench.dir.path, 'check.pdf'), pdf);
  assert.equal(await pageCount(join(bench.dir.path, 'check.pdf')), 1);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a syntax error shows the compiler\'s words and keeps the code', async () => {
  const page = await openPage(bench.browser);
  page.expectedFailures.add('/turtle');
  await page.goto(bench.service.origin + '/');
  const broken = 'WH 4 [ VW 100 <b>';
  await replaceSource(page, broken);
  await page.click('form.turtle button[type=submit]');
  await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
  assert.equal(await page.$eval('h1', (h) => h.textContent), 'The turtle code has an error');
  assert.match(await page.$eval('pre.detail', (pre) => pre.textContent), /error|token/i);
  assert.equal(await page.$eval('#source', (area) => area.value), broken);
  assert.equal(await page.$('pre.detail b'), null, 'the code is shown as text, not markup');
  assert.ok(await page.$('main a[href="/"]'), 'a way back');
  assert.deepEqual(page.problems, []);
  await page.close();
});
