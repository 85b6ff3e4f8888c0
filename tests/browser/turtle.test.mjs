// Writing turtle code in the browser: the examples, drawing and saving it,
// and a mistake in the code sent without JavaScript.
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  code, downloadsInto, drawnLines, examplesDir, freshHome, openPage, pageCount, pdfTitle, pngSize,
  readFile, testBench, typeCode,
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
async function download(page, button, folderName = button) {
  const folder = join(bench.dir.path, folderName);
  await mkdir(folder);
  const downloads = await downloadsInto(bench.browser, folder);
  await page.click(button);
  const name = await downloads.next(40000).catch(async (error) => {
    const status = await page.$eval('#drawing-status', (p) => p.textContent);
    throw new Error(`${error.message} for ${button}; the page says: ${status}`);
  });
  return { name, bytes: await readFile(join(folder, name)) };
}

test('typed turtle code is drawn, and saved as PDF (titled), PNG at each resolution and SVG under its name', async () => {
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
  assert.equal(pdfTitle(join(bench.dir.path, 'check.pdf')), 'Sechseck für Åsa', 'the name is the title');
  // The menu names each resolution's size, and the PNG comes at it.
  for (const [dpi, width, height] of [[96, 793, 1123], [150, 1240, 1754], [300, 2479, 3508]]) {
    await page.select('#png-dpi', String(dpi));
    assert.equal(await page.$eval('#png-dpi', (menu) => menu.selectedOptions[0].textContent),
      `${dpi} dpi, ${width} × ${height} px`);
    const png = await download(page, '#download-png', `png-${dpi}`);
    assert.equal(png.name, 'Sechseck für Åsa.png');
    assert.deepEqual(pngSize(png.bytes), [width, height], `${dpi} dpi`);
  }
  const svg = await download(page, '#download-svg');
  assert.equal(svg.name, 'Sechseck für Åsa.svg');
  const drawing = svg.bytes.toString('utf8');
  assert.match(drawing, /^<svg[\s>]/);
  assert.equal(drawing.match(/<line[\s>]/g).length, 6);
  assert.match(await code(page), /WH 6 \[ VW 80 RE 60 \]/, 'the code stays for the next try');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the SVG download is the whole drawing, past the preview\'s limit, and says when even that is cut', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await typeCode(page, 'WH 36000 [ VW 1 RE 1 ]');
  await page.waitForFunction(() => /preview stops there/.test(document.querySelector('#drawing-status').textContent),
    { timeout: 20000 });
  // Cut at its byte cap or its line limit, whichever comes first; the
  // status names the lines it shows.
  const shown = await page.$$eval('#sheet #drawing line', (lines) => lines.length);
  assert.ok(shown > 0 && shown < 36000, `the preview is cut: ${shown} lines`);
  assert.match(await page.$eval('#drawing-status', (p) => p.textContent), new RegExp(`^${shown} lines, the preview stops there`));
  const whole = await download(page, '#download-svg', 'svg-whole');
  assert.equal(whole.bytes.toString('utf8').match(/<line /g).length, 36000);
  assert.equal(await page.$eval('#drawing-status', (p) => p.textContent), 'The SVG is ready.');

  await typeCode(page, 'WH 250000 [ VW 1 RE 1 ]');
  await page.waitForFunction(() => /preview stops there/.test(document.querySelector('#drawing-status').textContent),
    { timeout: 20000 });
  const cut = await download(page, '#download-svg', 'svg-cut');
  assert.equal(cut.bytes.toString('utf8').match(/<line /g).length, 200000);
  assert.equal(await page.$eval('#drawing-status', (p) => p.textContent),
    'The drawing is too long for one file: the SVG holds its first 200000 lines.');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a printed page holds the drawing true to size with its name, and none of the page\'s controls', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  // A square 100 points wide, its corner where the turtle starts.
  await typeCode(page, 'STIFT 4\nWH 4 [ VW 100 RE 90 ]');
  await drawnLines(page, 4);
  await page.click('#drawing-name', { clickCount: 3 });
  await page.keyboard.type('Quadrat');
  await page.click('#view-fit'); // printing shows the whole page whatever the view
  const file = join(bench.dir.path, 'printed.pdf');
  await page.emulateMediaType('print');
  await page.pdf({ path: file, preferCSSPageSize: true, printBackground: true });
  await page.emulateMediaType(null);
  assert.equal(await pageCount(file), 1);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  assert.match(text, /Quadrat/, 'the name');
  for (const control of ['Play', 'Share', 'Step', 'Whole page', 'My drawings', 'Turtle code', 'Convert'])
    assert.doesNotMatch(text, new RegExp(control), `no ${control}`);
  // At 72 dpi a point is a pixel: the square's lines at x 300 and 400,
  // y 342 and 442 from the top of the A4 page.
  execFileSync('pdftoppm', ['-r', '72', '-gray', '-singlefile', file, join(bench.dir.path, 'printed')]);
  const pgm = await readFile(join(bench.dir.path, 'printed.pgm'));
  const [, width, height, max] = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.subarray(0, 32).toString('latin1'));
  assert.deepEqual([Number(width), Number(height)], [595, 842], 'an A4 page');
  const pixels = pgm.subarray(pgm.length - width * height);
  const dark = (x, y) => pixels[y * width + x] < Number(max) / 2;
  for (const [x, y] of [[300, 392], [400, 392], [350, 342], [350, 442]]) assert.ok(dark(x, y), `ink at ${x},${y}`);
  for (const [x, y] of [[350, 392], [200, 392], [300, 600], [500, 300]]) assert.ok(!dark(x, y), `no ink at ${x},${y}`);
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
