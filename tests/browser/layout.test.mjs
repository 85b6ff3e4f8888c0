// Every kind of page on a phone and on a desktop: nothing wider than the
// screen, controls big enough to tap, no serious accessibility faults, no
// console errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  axeViolations, desktop, drawnLines, freshHome, leaveEditor, openPage, phone, phoneProblems, postscript,
  testBench, typeCode,
} from './support.mjs';

const longName = 'a_very_long_file_name_without_any_space_or_dash_'.repeat(4) + '.ps';
const bench = testBench([], async ({ dir }) => {
  await writeFile(join(dir.path, 'good.ps'), postscript);
  await writeFile(join(dir.path, 'broken.ps'), '%!PS\n1 2 nosuchop\n');
  await writeFile(join(dir.path, longName), postscript);
});

async function submitUpload(page, name) {
  await page.goto(bench.service.origin + '/');
  await (await page.$('#inputfile')).uploadFile(join(bench.dir.path, name));
  await page.click('form.upload button[type=submit]');
  await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
}

// Each kind of page, reached as a person reaches it.
const kinds = {
  'the form': (page) => page.goto(bench.service.origin + '/'),
  'a result': (page) => submitUpload(page, 'good.ps'),
  'a result with a long name': (page) => submitUpload(page, longName),
  'a failed conversion': (page) => submitUpload(page, 'broken.ps'),
  // The result page is what the plain form leads to; the playground
  // downloads the PDF in place.
  'a turtle drawing': async (page) => {
    await page.setJavaScriptEnabled(false);
    await page.goto(bench.service.origin + '/');
    await Promise.all([page.waitForNavigation(), page.click('form.turtle button[type=submit]')]);
    await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
    await page.setJavaScriptEnabled(true);  // for axe
  },
  'the playground with a mistake': async (page) => {
    await freshHome(page, bench.service.origin);
    await typeCode(page, 'FARBE rott');
    await leaveEditor(page);
    await page.waitForSelector('#source-error:not([hidden])', { timeout: 10000 });
  },
  'the drawing fitted, presented': async (page) => {
    await freshHome(page, bench.service.origin);
    await drawnLines(page, 5);
    await page.click('#view-fit');
    await page.click('#present');
  },
  'the share dialog with its QR code': async (page) => {
    await freshHome(page, bench.service.origin);
    await drawnLines(page, 5);
    await page.click('#share');
    await page.waitForSelector('#share-qr svg');
  },
  'My drawings': async (page) => {
    await freshHome(page, bench.service.origin);
    await typeCode(page, 'VW 10');
    await page.waitForFunction(() => Object.keys(localStorage).some((key) => key.startsWith('turtle2pdf.drawing.')));
    await page.click('#my-drawings');
    await page.waitForSelector('#drawings-dialog[open] li');
  },
  'an unknown link': (page) => page.goto(bench.service.origin + '/tgetfile/00000000000000000000000000000000.pdf'),
  'an unknown page': (page) => page.goto(bench.service.origin + '/nothing/here'),
};

// The playground's own views, in the dark too.
const dark = new Set(['the playground with a mistake', 'the drawing fitted, presented',
  'the share dialog with its QR code', 'My drawings']);

for (const [kind, reach] of Object.entries(kinds)) {
  test(`${kind} fits a phone and passes axe`, async () => {
    const schemes = dark.has(kind) ? ['light', 'dark'] : ['light'];
    for (const [viewport, scheme] of [phone, desktop].flatMap((v) => schemes.map((c) => [v, c]))) {
      const page = await openPage(bench.browser, viewport);
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      for (const path of ['/convert.cgi', '/turtle', '/nothing/here',
        '/tgetfile/00000000000000000000000000000000.pdf'])
        page.expectedFailures.add(path);
      await reach(page);
      if (viewport === phone) assert.deepEqual(await phoneProblems(page), [], `${kind} on a phone`);
      assert.deepEqual(await axeViolations(page), [], `${kind} at ${viewport.width} px, ${scheme}`);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });
}

// Where the editor and the drawing stand, and what dark mode leaves white.
function playgroundLayout(page) {
  return page.evaluate(() => {
    const editor = document.querySelector('.CodeMirror').getBoundingClientRect();
    const sheet = document.querySelector('#sheet').getBoundingClientRect();
    const colour = (selector) => getComputedStyle(document.querySelector(selector)).fill;
    return {
      sideBySide: sheet.left >= editor.right && sheet.top < editor.bottom,
      stacked: sheet.top >= editor.bottom,
      font: getComputedStyle(document.querySelector('.CodeMirror')).fontSize,
      page: getComputedStyle(document.documentElement).backgroundColor,
      paper: colour('#sheet #drawing > rect'),
    };
  });
}

test('the playground stands beside its drawing on a desktop, above it on a phone, and keeps white paper in the dark', async () => {
  for (const [viewport, scheme] of [[desktop, 'light'], [phone, 'light'], [phone, 'dark'], [desktop, 'dark']]) {
    const page = await openPage(bench.browser, viewport);
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await freshHome(page, bench.service.origin);
    await drawnLines(page, 5);
    const layout = await playgroundLayout(page);
    const where = `${viewport.width} px, ${scheme}`;
    if (viewport === phone) {
      assert.ok(layout.stacked, `stacked: ${where}`);
      assert.equal(layout.font, '16px', `no zoom on focus: ${where}`);
      assert.deepEqual(await phoneProblems(page), [], where);
    } else {
      assert.ok(layout.sideBySide, `side by side: ${where}`);
    }
    assert.equal(layout.paper, 'rgb(255, 255, 255)', `white paper: ${where}`);
    const [r, g, b] = layout.page.match(/\d+/g).map(Number);
    assert.equal(r + g + b < 150, scheme === 'dark', `the page follows the scheme: ${where} ${layout.page}`);
    assert.deepEqual(await axeViolations(page), [], where);
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test('at 1366 × 768 Play and the drawing are in view without scrolling, and the menu says when the code is your own', async () => {
  const page = await openPage(bench.browser, { width: 1366, height: 768 });
  await freshHome(page, bench.service.origin);
  await drawnLines(page, 5);
  const seen = await page.evaluate(() => {
    const inView = (selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth;
    };
    return { play: inView('#play'), drawing: inView('#sheet'), scrolled: scrollY };
  });
  assert.deepEqual(seen, { play: true, drawing: true, scrolled: 0 });
  const menu = () => page.$eval('#example', (select) => [select.value, select.selectedOptions[0].textContent]);
  assert.deepEqual(await menu(), ['star', 'star']);
  await page.click('.CodeMirror-code');
  await page.keyboard.type('VW 5 ');
  await page.waitForFunction(() => document.querySelector('#example').value === '');
  assert.deepEqual(await menu(), ['', 'your own']);
  await page.select('#example', 'square');
  await page.waitForFunction(() => document.querySelector('.CodeMirror').CodeMirror.getValue().includes('WH 4'));
  assert.deepEqual(await menu(), ['square', 'square']);
  assert.deepEqual(page.problems, []);
  await page.close();
});
