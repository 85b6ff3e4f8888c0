// The turtle panel as a place to draw: the drawing follows the typing, a
// mistake is marked where it is, the code survives a reload and travels
// in a link, and the turtle can be watched drawing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import {
  code, drawnLines, freshHome, leaveEditor, openPage, startService, testBench, typeCode,
} from './support.mjs';

const bench = testBench();

test('typed code is drawn once typing pauses, and a busy service is asked again', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await page.setRequestInterception(true);
  let refused = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/turtle/preview') && refused++ === 0)
      return request.respond({ status: 503, contentType: 'application/json', headers: { 'Retry-After': '1' },
        body: '{"error": {"status": 503, "message": "busy", "detail": ""}}' });
    request.continue();
  });
  page.expectedFailures.add('/turtle/preview');
  await typeCode(page, 'WH 4 [ VW 100 RE 90 ]');
  assert.equal(await drawnLines(page, 4), 4);
  assert.ok(refused >= 2, 'the refused preview was asked for again');
  const square = await page.$$eval('#sheet svg line', (lines) => lines.map((line) =>
    ['x1', 'y1', 'x2', 'y2'].map((a) => Math.round(Number(line.getAttribute(a))))));
  assert.deepEqual(square[0], [300, 442, 300, 342], 'from the start point, up the page');
  assert.deepEqual(square[1], [300, 342, 400, 342], 'then right');
  assert.equal(await page.$eval('#off-page', (p) => p.hidden), true);
  assert.match(await page.$eval('#drawing-status', (p) => p.textContent), /^4 lines/);

  await typeCode(page, 'RE 270 VW 400');
  await drawnLines(page, 1);
  assert.equal(await page.$eval('#off-page', (p) => p.hidden), false, 'a warning for the page edge');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a preview that answers after an upload\'s answer took the page breaks nothing', async () => {
  const page = await openPage(bench.browser);
  await page.setRequestInterception(true);
  let release;
  const held = new Promise((resolve) => (release = resolve));
  page.on('request', async (request) => {
    if (!request.url().endsWith('/turtle/preview')) return request.continue();
    await held;
    request.continue();
  });
  // Counts the previews' answers read: the playground goes on from its
  // read in the same turn, so once one is counted its handling is over.
  await page.evaluateOnNewDocument(() => {
    const json = Response.prototype.json;
    window.previewsRead = 0;
    Response.prototype.json = function () {
      const preview = this.url.endsWith('/turtle/preview');
      return json.call(this).finally(() => { if (preview) window.previewsRead += 1; });
    };
  });
  await freshHome(page, bench.service.origin);
  // As app.js shows the answer to an upload.
  await page.evaluate(() => document.querySelector('main').replaceWith(document.createElement('main')));
  release();
  await page.waitForFunction(() => window.previewsRead > 0, { timeout: 10000 });
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Wrong programs and where the compiler places their mistakes: the line
// and column, and the whole span that is underlined.
const mistakes = [
  ['VW 10\nvw 100', 2, 1, 'vw', "I don't know the word 'vw'. Write it in capital letters: VW"],
  ['FARBE rott', 1, 7, 'rott', "I don't know the colour 'rott'. Did you mean rot?"],
  ['VW -50', 1, 4, '-50', "'-50' has a minus sign. To go back, turn first: RE 180, then VW 50"],
  ['VW 10\nWH 3 [ VW 5', 2, 6, '[',
    "This '[' is never closed. Close it with ']' after the statements it repeats"],
  ['VW', 1, 1, 'VW', 'A number is missing after VW. For example VW 100'],
  ['VW 10 ]', 1, 7, ']', "This ']' has no '[' before it. Delete it, or begin a repeat before it: WH 4 ["],
  ['WH 99999999999 [ VW 1 ]', 1, 4, '99999999999',
    'The number 99999999999 is too large for WH. WH repeats at most 2147483647 times'],
  ['RE 45.5', 1, 4, '45.5', "'45.5' is not a whole number. Whole numbers only: 45 or 46"],
];

test('each mistake is marked at its line and column, with its message', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  for (const [source, line, column, marked, message] of mistakes) {
    await typeCode(page, source);
    // A mistake at the end of the code waits until the pupil stops typing there.
    await leaveEditor(page);
    const text = `Line ${line}, column ${column}: ${message}`;
    await page.waitForFunction((want) => {
      const box = document.querySelector('#source-error');
      return !box.hidden && box.textContent.startsWith(want);
    }, { timeout: 10000 }, text);
    const shown = await page.evaluate(() => {
      const marks = Array.from(document.querySelectorAll('.CodeMirror .cm-mistake'));
      const lines = Array.from(document.querySelectorAll('.CodeMirror-code > div'));
      const input = document.querySelector('.CodeMirror').CodeMirror.getInputField();
      return {
        mark: marks.map((mark) => mark.textContent).join(''),
        line: marks.length && lines.findIndex((row) => row.contains(marks[0])) + 1,
        invalid: input.getAttribute('aria-invalid'),
        describedBy: input.getAttribute('aria-describedby'),
        announced: document.querySelector('#announce').textContent,
      };
    });
    assert.equal(shown.line, line, source);
    assert.equal(shown.mark, marked, source);
    assert.equal(shown.invalid, 'true', source);
    assert.equal(shown.describedBy, 'source-error', source);
    assert.equal(shown.announced, text, source);
    await page.click('#source-error button');
    const cursor = await page.evaluate(() =>
      document.querySelector('.CodeMirror').CodeMirror.getCursor());
    assert.deepEqual([cursor.line + 1, cursor.ch + 1], [line, column], `jumps to it: ${source}`);
  }
  // The end of the code, where the bracket should be closed, is marked too.
  await typeCode(page, 'WH 3 [ VW 5');
  await leaveEditor(page);
  await page.waitForSelector('.CodeMirror .cm-mistake-related');
  assert.equal(await page.$eval('#source-error .related', (p) => p.textContent),
    'Line 1, column 12: The program ends here');
  await typeCode(page, 'VW 10');
  await drawnLines(page, 1);
  assert.equal(await page.$eval('#source-error', (box) => box.hidden), true);
  assert.equal(await page.$('.CodeMirror .cm-mistake'), null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Notes what the page shows of mistakes as it changes: each time the box
// appears, each text the live region takes, each fading of the drawing.
async function watchMistakes(page) {
  await page.evaluate(() => {
    window.seen = { boxShown: 0, announced: [], faded: 0, linesDrawn: [] };
    const box = document.querySelector('#source-error');
    const panel = document.querySelector('#turtle');
    new MutationObserver(() => {
      if (!box.hidden) window.seen.boxShown += 1;
    }).observe(box, { attributes: true, attributeFilter: ['hidden'] });
    new MutationObserver(() => {
      window.seen.announced.push(document.querySelector('#announce').textContent);
    }).observe(document.querySelector('#announce'), { childList: true, characterData: true, subtree: true });
    new MutationObserver(() => {
      if (panel.classList.contains('has-mistake')) window.seen.faded += 1;
    }).observe(panel, { attributes: true, attributeFilter: ['class'] });
  });
}

async function typeSlowly(page, text) {
  for (const character of text) {
    await page.keyboard.type(character);
    await new Promise((resolve) => setTimeout(resolve, 333));
  }
}

test('typing at three characters a second shows no mistake until the pause, and says it once', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await typeCode(page, '');
  await watchMistakes(page);
  await typeSlowly(page, 'WH 4 [ VW 100 RE 90 ]');
  await drawnLines(page, 4);
  let seen = await page.evaluate(() => window.seen);
  assert.equal(seen.boxShown, 0, 'no mistake while typing');
  assert.equal(seen.faded, 0, 'the drawing never faded');
  assert.deepEqual(seen.announced.filter((text) => /^Line/.test(text)), []);

  // An unclosed '[' is shown once typing pauses; the square stays, faded.
  await typeSlowly(page, ' WH 2 [ RE 10');
  assert.equal(await page.$eval('#source-error', (box) => box.hidden), true, 'not before the pause');
  assert.equal(await page.$$eval('#sheet svg line', (lines) => lines.length), 4);
  await page.waitForSelector('#source-error:not([hidden])', { timeout: 3000 });
  assert.equal(await page.$eval('#drawing-status', (p) => p.textContent), 'Not drawn: there is a mistake.');
  assert.equal(await page.$$eval('#sheet svg line', (lines) => lines.length), 4, 'the last good drawing stays');
  assert.equal(await page.$eval('#turtle', (panel) => panel.classList.contains('has-mistake')), true);
  // More typing that keeps the same mistake says nothing new.
  await typeSlowly(page, ' VW 5');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  seen = await page.evaluate(() => window.seen);
  const said = seen.announced.filter((text) => /^Line/.test(text));
  assert.deepEqual(said, ["Line 1, column 28: This '[' is never closed. Close it with ']' after the statements it repeats"]);

  // A word being typed at the end of the code is not a mistake yet, even
  // after a pause; leaving the line shows it.
  await typeSlowly(page, ' ]');
  await drawnLines(page, 6);
  await typeSlowly(page, '\nFARBE ro');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await page.$eval('#source-error', (box) => box.hidden), true, 'the word being typed');
  await page.keyboard.press('ArrowUp');
  await page.waitForSelector('#source-error:not([hidden])', { timeout: 3000 });
  assert.match(await page.$eval('#source-error p', (p) => p.textContent), /^Line 2, column 7: /);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a reload keeps the code, and a share link carries it to another browser', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  const mine = 'FARBE gruen\nWH 3 [ VW 120 RE 120 ]\nVW 5 ä';
  await typeCode(page, mine.slice(0, -1));
  await page.keyboard.sendCharacter('ä');
  await leaveEditor(page);
  await page.waitForSelector('#source-error:not([hidden])');
  await page.reload();
  assert.equal(await code(page), mine, 'kept over a reload');
  await page.click('#drawing-name', { clickCount: 3 });
  await page.keyboard.type('Dreieck');
  await page.click('#share');
  const link = await page.$eval('#share-link', (field) => field.value);
  assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/#code=[A-Za-z0-9_-]+$/);
  assert.equal(Buffer.from(link.split('#code=')[1], 'base64url').toString('utf8'), mine);

  const other = await bench.browser.createBrowserContext();
  const elsewhere = await other.newPage();
  await elsewhere.goto(link);
  await elsewhere.waitForSelector('.CodeMirror');
  assert.equal(await code(elsewhere), mine, 'the link brings the code along');
  assert.equal(new URL(elsewhere.url()).hash, '', 'and leaves the address');
  await other.close();

  await typeCode(page, 'VW 1');
  await page.waitForFunction(() => localStorage.getItem('turtle2pdf.code') === 'VW 1');
  await page.goto(link);
  assert.equal(await code(page), mine, 'a link wins over the code kept here');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the turtle can be watched line by line, played and paused', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await typeCode(page, 'WH 4 [ VW 100 RE 90 ]');
  await drawnLines(page, 4);
  const state = () => page.evaluate(() => ({
    visible: Array.from(document.querySelectorAll('#sheet svg line'))
      .filter((line) => line.getAttribute('visibility') !== 'hidden').length,
    turtle: document.querySelector('#turtle-mark').getAttribute('transform'),
  }));
  assert.deepEqual(await state(), { visible: 4, turtle: 'translate(300 442) rotate(-90)' });
  await page.click('#step');
  assert.deepEqual(await state(), { visible: 1, turtle: 'translate(300 342) rotate(0)' });
  await page.click('#step');
  assert.deepEqual(await state(), { visible: 2, turtle: 'translate(400 342) rotate(90)' });

  await page.$eval('#speed', (range) => (range.value = '1'));
  await page.click('#play');
  await page.click('#pause');
  const paused = (await state()).visible;
  assert.ok(paused < 4, `paused at ${paused}`);
  await new Promise((resolve) => setTimeout(resolve, 1200));
  assert.equal((await state()).visible, paused, 'nothing moves while paused');
  await page.$eval('#speed', (range) => (range.value = '5'));
  await page.click('#play');
  await page.waitForFunction(() => Array.from(document.querySelectorAll('#sheet svg line'))
    .every((line) => line.getAttribute('visibility') !== 'hidden'), { timeout: 5000 });
  assert.match(await page.$eval('#drawing-status', (p) => p.textContent), /^Line 4 of 4/);

  await page.click('#enlarge');
  assert.equal(await page.$eval('#large-view', (dialog) => dialog.open), true);
  assert.equal(await page.$$eval('#large-sheet svg line', (lines) => lines.length), 4);
  await page.click('#large-view button');
  assert.equal(await page.$eval('#large-view', (dialog) => dialog.open), false);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without the editor component the text area draws and says what is wrong', async () => {
  const empty = join(bench.dir.path, 'no-editor');
  await mkdir(empty);
  const service = await startService(['--codemirror', empty]);
  try {
    const page = await openPage(bench.browser);
    await freshHome(page, service.origin);
    assert.equal(await page.$('.CodeMirror'), null);
    await typeCode(page, 'WH 2 [ VW 10 RE 90 ]');
    assert.equal(await drawnLines(page, 2), 2);
    await typeCode(page, 'VW 10\nFARBE rott');
    await leaveEditor(page);
    await page.waitForSelector('#source-error:not([hidden])');
    assert.equal(await page.$eval('#source', (area) => area.getAttribute('aria-invalid')), 'true');
    await page.click('#source-error button');
    assert.equal(await page.$eval('#source', (area) => area.selectionStart), 'VW 10\nFARBE '.length);
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    await service.stop();
  }
});
