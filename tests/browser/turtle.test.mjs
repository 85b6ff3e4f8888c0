// Writing turtle code in the browser: the examples, drawing and saving it,
// and a mistake in the code sent without JavaScript.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  code, downloadsInto, drawnLines, examplesDir, freshHome, openPage, pageCount, readFile,
  testBench, typeCode,
} from './support.mjs';

const bench = testBench();

test('the menu puts an example into the editor, and undo brings the code back', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  const star = await readFile(join(examplesDir, 'star.turtle'), 'utf8');
  assert.equal(await code(page), star, 'preloaded');
  assert.ok(await page.$('.CodeMirror .CodeMirror-linenumber'), 'the editor numbers its lines');
  const square = await readFile(join(examplesDir, 'square.turtle'), 'utf8');
  await page.select('#example', 'square');
  await page.waitForFunction((text) =>
    document.querySelector('.CodeMirror').CodeMirror.getValue() === text, {}, square);
  assert.deepEqual(await page.$$eval('.CodeMirror .cm-keyword', (words) =>
    words.map((w) => w.textContent)), ['FARBE', 'STIFT', 'WH', 'VW', 'RE'],
    'keywords are highlighted');
  await page.click('.CodeMirror-code');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyZ');
  await page.keyboard.up('Control');
  assert.equal(await code(page), star, 'undo covers loading an example');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Each download lands in a folder of its own: its name and its bytes.
async function download(page, button) {
  const folder = join(bench.dir.path, button);
  await mkdir(folder);
  const downloads = await downloadsInto(bench.browser, folder);
  await page.click(button);
  const name = await downloads.next(40000).catch(async (error) => {
    const status = await page.$eval('#drawing-status', (p) => p.textContent);
    throw new Error(`${error.message} for ${button}; the page says: ${status}`);
  });
  return { name, bytes: await readFile(join(folder, name)) };
}

test('typed turtle code is drawn, and saved as PDF, PNG and SVG under its name', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await typeCode(page, 'FARBE blau\nSTIFT 3\nWH 6 [ VW 80 RE 60 ]\n');
  assert.equal(await drawnLines(page, 6), 6);
  await page.click('#drawing-name', { clickCount: 3 });
  await page.keyboard.type('Sechseck für Åsa');

  const pdf = await download(page, '#download-pdf');
  assert.equal(pdf.name, 'Sechseck für Åsa.pdf');
  assert.equal(pdf.bytes.subarray(0, 5).toString('latin1'), '%PDF-');
  await writeFile(join(bench.dir.path, 'check.pdf'), pdf.bytes);
  assert.equal(await pageCount(join(bench.dir.path, 'check.pdf')), 1);
  const png = await download(page, '#download-png');
  assert.equal(png.name, 'Sechseck für Åsa.png');
  assert.equal(png.bytes.subarray(1, 4).toString('latin1'), 'PNG');
  const svg = await download(page, '#download-svg');
  assert.equal(svg.name, 'Sechseck für Åsa.svg');
  const drawing = svg.bytes.toString('utf8');
  assert.match(drawing, /^<svg[\s>]/);
  assert.equal(drawing.match(/<line[\s>]/g).length, 6);
  assert.match(await code(page), /WH 6 \[ VW 80 RE 60 \]/, 'the code stays for the next try');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without JavaScript a syntax error shows the compiler\'s words and keeps the code', async () => {
  const page = await openPage(bench.browser);
  page.expectedFailures.add('/turtle');
  await page.setJavaScriptEnabled(false);
  await page.goto(bench.service.origin + '/');
  const broken = 'WH 4 [ VW 100 <b>';
  await page.$eval('#source', (area, text) => (area.value = text), broken);
  await Promise.all([page.waitForNavigation(), page.click('form.turtle button[type=submit]')]);
  assert.equal(await page.$eval('h1', (h) => h.textContent), 'The turtle code has an error');
  assert.match(await page.$eval('pre.detail', (pre) => pre.textContent), /error|token/i);
  assert.equal(await page.$eval('#source', (area) => area.value), broken);
  assert.equal(await page.$('pre.detail b'), null, 'the code is shown as text, not markup');
  assert.ok(await page.$('main a[href="/"]'), 'a way back');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without JavaScript the plain form draws a PDF under the drawing\'s name', async () => {
  const page = await openPage(bench.browser);
  await page.setJavaScriptEnabled(false);
  await page.goto(bench.service.origin + '/');
  await page.$eval('#drawing-name', (field) => (field.value = 'Haus'));
  await Promise.all([page.waitForNavigation(), page.click('form.turtle button[type=submit]')]);
  assert.equal(await page.$eval('main h2', (h) => h.textContent), 'Your turtle drawing');
  assert.equal(await page.$eval('a.button[href$=".pdf"]', (a) => a.download), 'Haus.pdf');
  assert.equal(await page.$eval('a.button[href$=".png"]', (a) => a.download), 'Haus.png');
  const preview = await page.waitForSelector('.preview img', { timeout: 5000 });
  assert.ok(await preview.evaluate(async (img) => (await img.decode(), img.naturalWidth > 0)));
  assert.deepEqual(page.problems, []);
  await page.close();
});
