// The turtle panel as a place to draw: the drawing follows the typing, a
// mistake is marked where it is, every drawing is kept in My drawings and
// travels in a link with its QR code, and the turtle can be watched
// drawing, a statement at a time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
  const square = await page.$$eval('#sheet #drawing line', (lines) => lines.map((line) =>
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

test('a NUL ends the drawing, and the status says where', async () => {
  const page = await openPage(bench.browser);
  const shared = Buffer.from('VW 10\nVW 20\0VW 30').toString('base64url');
  await freshHome(page, bench.service.origin, `/#code=${shared}`);
  assert.equal(await drawnLines(page, 2), 2, 'what comes before the NUL');
  assert.match(await page.$eval('#drawing-status', (p) => p.textContent),
    /^2 lines\. Line 2, column 6: The program ends here, at a NUL character\./);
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
  assert.equal(await page.$$eval('#sheet #drawing line', (lines) => lines.length), 4);
  await page.waitForSelector('#source-error:not([hidden])', { timeout: 3000 });
  assert.equal(await page.$eval('#drawing-status', (p) => p.textContent), 'Not drawn: there is a mistake.');
  assert.equal(await page.$$eval('#sheet #drawing line', (lines) => lines.length), 4, 'the last good drawing stays');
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

// What My drawings holds, as the page keeps it: each drawing's name and code.
function keptDrawings(page) {
  return page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('turtle2pdf.drawing.'))
    .map((key) => JSON.parse(localStorage.getItem(key)))
    .sort((a, b) => b.changed - a.changed).map(({ name, code }) => [name, code]));
}

async function listedDrawings(page) {
  await page.click('#my-drawings');
  await page.waitForSelector('#drawings-dialog[open]');
  const names = await page.$$eval('#drawings-dialog .drawing-name', (all) => all.map((n) => n.textContent));
  return names;
}

test('My drawings keeps a pupil\'s work over a reload and when a share link opens, with New, delete, undo and Forget', async () => {
  const context = await bench.browser.createBrowserContext();
  await context.overridePermissions(bench.service.origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(error.message));
  await freshHome(page, bench.service.origin);
  const mine = 'FARBE gruen\nWH 3 [ VW 120 RE 120 ]\nVW 5 ä';
  await typeCode(page, mine.slice(0, -1));
  await page.keyboard.sendCharacter('ä');
  await leaveEditor(page);
  await page.waitForSelector('#source-error:not([hidden])');
  await page.click('#drawing-name', { clickCount: 3 });
  await page.keyboard.type('Dreieck');
  await page.waitForFunction(() => Object.keys(localStorage).some((key) => key.startsWith('turtle2pdf.drawing.')));
  await page.reload();
  assert.equal(await code(page), mine, 'kept over a reload');
  assert.equal(await page.$eval('#drawing-name', (field) => field.value), 'Dreieck');

  // Share: the link, copied, with a word beside the button that says so.
  await page.click('#share');
  await page.waitForSelector('#share-dialog[open]');
  const link = await page.$eval('#share-link', (field) => field.value);
  assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/#name=Dreieck&code=[A-Za-z0-9_-]+$/);
  assert.equal(Buffer.from(link.split('&code=')[1], 'base64url').toString('utf8'), mine);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  const said = await page.$eval('#share + .share-said', (span) => ({ text: span.textContent, shown: span.checkVisibility() }));
  assert.deepEqual(said, { text: 'Link copied', shown: true }, 'visibly, beside the button');
  await page.click('#share-close');

  // Another browser opens the link, with the name; the address keeps no code.
  const other = await bench.browser.createBrowserContext();
  const elsewhere = await other.newPage();
  await elsewhere.goto(link);
  await elsewhere.waitForSelector('.CodeMirror');
  assert.equal(await code(elsewhere), mine, 'the link brings the code along');
  assert.equal(await elsewhere.$eval('#drawing-name', (field) => field.value), 'Dreieck');
  assert.equal(new URL(elsewhere.url()).hash, '', 'and leaves the address');
  await other.close();

  // An old link, without the name, still opens.
  const old = await bench.browser.createBrowserContext();
  const older = await old.newPage();
  await older.goto(`${bench.service.origin}/#code=${Buffer.from('VW 77').toString('base64url')}`);
  await older.waitForSelector('.CodeMirror');
  assert.equal(await code(older), 'VW 77');
  await old.close();

  // The pupil changes the drawing, then opens the link here: both are kept.
  await typeCode(page, 'VW 1');
  await page.waitForFunction(() => Object.values(localStorage).some((value) => value.includes('"VW 1"')));
  await page.goto(link);
  await page.waitForSelector('.CodeMirror');
  assert.equal(await code(page), mine, 'the link opens');
  assert.deepEqual(await keptDrawings(page), [['Dreieck', mine], ['Dreieck', 'VW 1']], 'into a new drawing');
  await page.keyboard.down('Control');
  await page.click('.CodeMirror-code');
  await page.keyboard.press('KeyZ');
  await page.keyboard.up('Control');
  assert.equal(await code(page), mine, 'Ctrl+Z does not bring another drawing\'s code in');

  // New starts an empty drawing of its own.
  await page.click('#new-drawing');
  assert.equal(await code(page), '');
  assert.equal(await page.$eval('#drawing-name', (field) => field.value), 'Drawing 1');
  assert.deepEqual(await listedDrawings(page), ['Drawing 1', 'Dreieck', 'Dreieck']);
  assert.equal(await page.$$eval('#drawings-dialog svg.picture', (all) => all.length), 3, 'each with its picture');

  // Deleting can be undone; the one opened comes into the editor.
  await page.click('#drawings-dialog li:last-child .drawing-delete');
  assert.match(await page.$eval('#drawings-dialog li.deleted', (li) => li.textContent), /“Dreieck” is deleted\./);
  assert.equal((await keptDrawings(page)).length, 2);
  await page.click('#drawings-dialog .drawing-undo');
  assert.equal((await keptDrawings(page)).length, 3, 'brought back');
  await page.click('#drawings-dialog li:last-child .drawing-open');
  assert.equal(await code(page), 'VW 1');

  // Forget my drawings asks first, then clears this browser's list.
  await listedDrawings(page);
  await page.click('#drawings-forget');
  assert.equal(await page.$eval('.forget-ask', (box) => box.hidden), false, 'it asks');
  await page.click('#forget-no');
  assert.equal((await keptDrawings(page)).length, 3, 'and keeps them when told so');
  await page.click('#drawings-forget');
  await page.click('#forget-yes');
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('turtle2pdf.'))), []);
  assert.equal(await code(page), '');
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('a drawing keeps its own picture when New follows its drawing at once', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  const star = 'FARBE rot\nWH 5 [ VW 150 RE 144 ]';
  await typeCode(page, star);
  await drawnLines(page, 5);
  await page.waitForFunction((kept) => Object.values(localStorage).some((value) => value.includes(kept)), {},
    JSON.stringify(star));
  await page.click('#new-drawing');
  // The picture waits a moment after each drawing; it must land on the star.
  const strokes = await page.waitForFunction((kept) => {
    for (const key of Object.keys(localStorage)) {
      if (!key.startsWith('turtle2pdf.drawing.')) continue;
      if (JSON.parse(localStorage.getItem(key)).code !== kept) continue;
      const picture = localStorage.getItem(key.replace('.drawing.', '.picture.'));
      return picture && JSON.parse(picture).length;
    }
    return 0;
  }, { timeout: 5000 }, star);
  assert.equal(await strokes.jsonValue(), 1, 'one red path');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the QR code of a share link decodes to the link; a link too long for one says so', async () => {
  const context = await bench.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 720 }); // a beamer's
  await freshHome(page, bench.service.origin);
  await typeCode(page, 'FARBE rot\nWH 36 [ VW 100 RE 170 ]');
  await page.click('#drawing-name', { clickCount: 3 });
  await page.keyboard.type('Stern für Åsa');
  await page.click('#share');
  await page.waitForSelector('#share-qr svg');
  const link = await page.$eval('#share-link', (field) => field.value);
  const picture = join(bench.dir.path, 'qr.png');
  await (await page.$('#share-qr svg')).screenshot({ path: picture });
  const read = execFileSync('zbarimg', ['-q', '--raw', picture], { stdio: ['ignore', 'pipe', 'ignore'] });
  assert.equal(read.toString('utf8').trim(), link);
  // Large, for a beamer.
  const small = await page.$eval('#share-qr svg', (svg) => svg.getBoundingClientRect().width);
  await page.click('#share-large');
  const large = await page.$eval('#share-qr svg', (svg) => svg.getBoundingClientRect().width);
  assert.ok(large > 1.8 * small, `${small} px, then ${large} px`);
  await page.click('#share-close');

  await typeCode(page, 'VW 10 RE 10 '.repeat(100));
  await page.click('#share');
  await page.waitForSelector('#share-dialog[open]');
  assert.ok((await page.$eval('#share-link', (field) => field.value)).length > 1000);
  assert.equal(await page.$('#share-qr svg'), null);
  assert.match(await page.$eval('#share-qr-note', (p) => p.textContent), /too long for a QR code/);
  await context.close();
});

// The turtle as the page shows it: where it stands and where it faces.
function turtlePose(page) {
  return page.$eval('#turtle-mark', (turtle) => {
    const [, x, y, heading] = /translate\(([-\d.]+) ([-\d.]+)\) rotate\(([-\d.]+)\)/.exec(turtle.getAttribute('transform'));
    return [Number(x), Number(y), Math.round(Number(heading))];
  });
}

async function afterStep(page) {
  await page.click('#step');
  await page.waitForFunction(() => document.querySelector('#pause').disabled, { timeout: 5000 });
  return page.evaluate(() => ({
    marked: Array.from(document.querySelectorAll('.CodeMirror .cm-running'), (mark) => mark.textContent).join(''),
    lines: Array.from(document.querySelectorAll('#sheet #drawing line'))
      .filter((line) => line.getAttribute('visibility') !== 'hidden').length,
  }));
}

test('the turtle faces where the program leaves it, steps one statement at a time, each marked, and plays from the cursor', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  for (const [program, pose] of [['VW 100 RE 90', [300, 342, 90]], ['RE 90', [300, 442, 90]],
    ['RE 45 RE 45 VW 10', [310, 442, 90]]]) {
    await typeCode(page, program);
    await page.waitForFunction((want) => document.querySelector('.CodeMirror').CodeMirror.getValue() === want &&
      document.querySelector('#sheet #drawing'), {}, program);
    await page.waitForFunction((p) => document.querySelector('#turtle-mark')?.getAttribute('transform')
      .startsWith(`translate(${p[0]} ${p[1]})`), { timeout: 10000 }, pose);
    assert.deepEqual(await turtlePose(page), pose, program);
  }
  // Large enough to see: about 24 px at 100 %.
  const size = await page.$eval('#turtle-mark', (turtle) => {
    const box = turtle.getBoundingClientRect();
    return Math.max(box.width, box.height);
  });
  assert.ok(size >= 20 && size <= 32, `${size} px`);

  await typeCode(page, 'VW 100 RE 90\nVW 50');
  await drawnLines(page, 2);
  assert.equal(await page.$eval('#speed', (range) => range.getAttribute('aria-valuetext')), '2 lines a second',
    'slow at first');
  assert.deepEqual(await afterStep(page), { marked: 'VW 100', lines: 1 });
  assert.deepEqual((await turtlePose(page)), [300, 342, 0]);
  assert.deepEqual(await afterStep(page), { marked: 'RE 90', lines: 1 }, 'a turn is a step');
  assert.deepEqual((await turtlePose(page)), [300, 342, 90]);
  assert.deepEqual(await afterStep(page), { marked: 'VW 50', lines: 2 });
  assert.match(await page.$eval('#drawing-status', (p) => p.textContent), /^Statement 3 of 3/);

  // Play from the cursor's statement: the second line's VW.
  await page.evaluate(() => document.querySelector('.CodeMirror').CodeMirror.setCursor({ line: 1, ch: 2 }));
  await page.click('#play-from-cursor');
  // Marked once the player has begun, which a click does not wait for.
  await page.waitForFunction(() => [...document.querySelectorAll('.CodeMirror .cm-running')]
    .map((m) => m.textContent).join('') === 'VW 50', { timeout: 3000 });
  assert.equal(await page.$$eval('#sheet #drawing line:not([visibility=hidden])', (all) => all.length), 1,
    'the lines before it drawn');
  await page.click('#pause');
  const paused = await page.$eval('#turtle-mark', (turtle) => turtle.getAttribute('transform'));
  await new Promise((resolve) => setTimeout(resolve, 700));
  assert.equal(await page.$eval('#turtle-mark', (turtle) => turtle.getAttribute('transform')), paused,
    'nothing moves while paused');
  // At full speed it ends with the whole drawing and nothing marked.
  await page.$eval('#speed', (range) => {
    range.value = range.max;
    range.dispatchEvent(new Event('input'));
  });
  await page.click('#play');
  await page.waitForFunction(() => !document.querySelector('.CodeMirror .cm-running'), { timeout: 5000 });
  assert.equal(await page.$eval('#drawing-status', (p) => p.textContent), '2 lines.');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without the editor component the text area draws and says what is wrong; without the QR code generator a link still works', async () => {
  const empty = join(bench.dir.path, 'no-editor');
  await mkdir(empty);
  const service = await startService(['--codemirror', empty, '--qrcode', empty]);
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
    assert.equal(await page.$('script[src^="/qrcode/"]'), null, 'no generator is loaded');
    await page.click('#share');
    await page.waitForSelector('#share-dialog[open]');
    assert.match(await page.$eval('#share-link', (field) => field.value), /#name=[^&]*&code=/);
    assert.equal(await page.$('#share-qr svg'), null, 'no QR code');
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    await service.stop();
  }
});

// Where each Tab stops from the top of the page, until it comes round.
async function tabStops(page, most = 60) {
  await page.evaluate(() => document.activeElement?.blur());
  const stops = [];
  for (let i = 0; i < most; i++) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const focused = document.activeElement;
      const editor = focused.closest('.CodeMirror');
      const shown = editor || focused;
      const box = shown.getBoundingClientRect();
      const style = getComputedStyle(shown);
      return {
        name: editor ? 'editor' : focused.id || `${focused.tagName.toLowerCase()} ${focused.textContent.trim()}`,
        x: box.left, y: box.top + scrollY,
        outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
      };
    });
    if (stop.name.startsWith('body')) break;
    stops.push(stop);
  }
  return stops;
}

test('Tab moves through every control in the order on screen, visibly, and leaves the editor', async () => {
  const page = await openPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await drawnLines(page, 5);
  const stops = await tabStops(page);
  const names = stops.map((stop) => stop.name);
  const playground = ['my-drawings', 'new-drawing', 'example', 'drawing-name', 'editor', 'view-page',
    'view-fit', 'present', 'play', 'step', 'play-from-cursor', 'speed', 'download-pdf', 'download-png',
    'png-dpi', 'download-svg', 'print', 'share', 'summary The turtle language'];
  const start = names.indexOf('my-drawings');
  assert.deepEqual(names.slice(start, start + playground.length), playground, names.join(', '));
  assert.ok(names.indexOf('inputfile') > start + playground.length, 'the upload panel after the playground');
  for (const stop of stops) assert.ok(stop.outline, `${stop.name} shows its focus`);
  // Beside the code, each stop is below the one before or on its right.
  const side = stops.slice(start + 5, start + 18);
  for (let i = 1; i < side.length; i++) {
    const [before, after] = [side[i - 1], side[i]];
    assert.ok(after.y > before.y + 1 || (Math.abs(after.y - before.y) <= 1 && after.x > before.x),
      `${before.name} then ${after.name}`);
  }
  // In the editor, Tab goes on and Shift+Tab back, and nothing is typed.
  await page.click('.CodeMirror-code');
  const before = await code(page);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'view-page');
  await page.click('.CodeMirror-code');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'drawing-name');
  assert.equal(await code(page), before, 'no tab typed');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Where the parts of the playground are: the editor and the drawing in
// the page, the small drawing on the screen.
function boxes(page) {
  return page.evaluate(() => Object.fromEntries(['.CodeMirror', '#sheet', '#mini-view', '#mini-view .mini-sheet']
    .map((selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      const fixed = selector.startsWith('#mini-view');
      return [selector, [box.left, box.top + (fixed ? 0 : scrollY), box.width, box.height].map(Math.round)];
    })));
}

test('on a phone with the keyboard open the small drawing and the message stay in view, and nothing moves for a mistake', async () => {
  const page = await openPage(bench.browser, { width: 390, height: 500, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await freshHome(page, bench.service.origin);
  await drawnLines(page, 5);
  assert.equal(await page.$eval('#mini-view', (box) => box.checkVisibility()), false,
    'before typing the small drawing lies over nothing');
  await page.click('.CodeMirror-code');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('\nVW 50');
  await drawnLines(page, 6);
  await page.waitForSelector('#mini-view:not([hidden])');
  const shown = await page.evaluate(() => {
    const mini = document.querySelector('#mini-view').getBoundingClientRect();
    const cursor = document.querySelector('.CodeMirror').CodeMirror.cursorCoords(null, 'window');
    return {
      inView: mini.top >= 0 && mini.bottom <= innerHeight && mini.left >= 0 && mini.right <= innerWidth,
      cursorInView: cursor.top >= 0 && cursor.bottom <= innerHeight,
      drawn: document.querySelector('#mini-view use').getAttribute('href'),
      message: document.querySelector('#mini-view .mini-message').textContent,
    };
  });
  assert.deepEqual(shown, { inView: true, cursorInView: true, drawn: '#drawing', message: '6 lines.' });
  // A mistake at the end of the code waits while it is typed; going up a
  // line shows it.
  await page.keyboard.type('\nFARBE rott');
  await page.waitForFunction(() => document.querySelector('.CodeMirror').CodeMirror.getValue().endsWith('rott'));
  await new Promise((resolve) => setTimeout(resolve, 400));
  const calm = await boxes(page);
  await page.keyboard.press('ArrowUp');
  await page.waitForSelector('#source-error:not([hidden])');
  assert.equal(await page.$eval('#mini-view .mini-message', (p) => p.textContent),
    "Line 6, column 7: I don't know the colour 'rott'. Did you mean rot?", 'the message in view');
  assert.deepEqual(await boxes(page), calm, 'nothing moved when the mistake came');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  await page.waitForSelector('#source-error', { hidden: true });
  assert.deepEqual(await boxes(page), calm, 'nor when it went');
  // The small drawing can be made smaller and moved out of the way.
  await page.click('#mini-view .mini-small');
  assert.equal(await page.$eval('#mini-view .mini-sheet', (svg) => svg.checkVisibility()), false);
  const top = await page.$eval('#mini-view', (box) => box.getBoundingClientRect().top);
  await page.click('#mini-view .mini-move');
  assert.ok(await page.$eval('#mini-view', (box) => box.getBoundingClientRect().top) > top + 100, 'moved down');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('at 200 % zoom the drawing is twice as large, and still beside the code', async () => {
  const sizes = [];
  for (const viewport of [{ width: 1366, height: 768 }, { width: 683, height: 384, deviceScaleFactor: 2 }]) {
    const page = await openPage(bench.browser, viewport);
    await freshHome(page, bench.service.origin);
    await drawnLines(page, 5);
    sizes.push(await page.evaluate(() => {
      const sheet = document.querySelector('#sheet').getBoundingClientRect();
      const editor = document.querySelector('.CodeMirror').getBoundingClientRect();
      return { pixels: sheet.width * devicePixelRatio, beside: sheet.left >= editor.right };
    }));
    await page.close();
  }
  const ratio = sizes[1].pixels / sizes[0].pixels;
  assert.ok(ratio > 1.95 && ratio < 2.05, `${sizes[0].pixels} then ${sizes[1].pixels} device pixels`);
  assert.deepEqual(sizes.map((size) => size.beside), [true, true]);
});
