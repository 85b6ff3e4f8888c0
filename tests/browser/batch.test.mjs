// Several files at once, progress and cancel, the size refusal before
// sending, and the larger preview, as a teacher meets them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { formatBytes } from '../../service/app/www/units.mjs';
import {
  axeViolations, downloadsInto, openPage, pageCount, phone, phoneProblems, postscript, readFile,
  startService, testBench,
} from './support.mjs';

// 3000 bytes of upload at most, so that a refusal needs no large file.
const bench = testBench(['--max-upload', '3000', '--max-pdf', '1000000']);

// Puts files on the page as a drop from the desktop does.
async function drop(page, files) {
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const [name, text] of files) transfer.items.add(new File([text], name));
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.querySelector('h1').dispatchEvent(
        new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

async function rows(page) {
  return page.$$eval('ol.batch li', (items) => items.map((item) => ({
    name: item.querySelector('.name').textContent,
    state: item.querySelector('.state').textContent,
    download: item.querySelector('a[download]')?.getAttribute('download') ?? null,
  })));
}

async function waitForBatch(page) {
  await page.waitForFunction(() => {
    const status = document.querySelector('.upload-status').textContent;
    return /converted/.test(status) && !/^Converting/.test(status);
  }, { timeout: 60000 });
}

test('sizes on the page follow the table the service is checked against', async () => {
  const table = await readFile(new URL('../support/byte_sizes.txt', import.meta.url), 'utf8');
  const lines = table.split('\n').filter((line) => line && !line.startsWith('#'));
  assert.ok(lines.length > 10);
  for (const line of lines) {
    const [bytes, english] = line.split('\t');
    assert.equal(formatBytes(Number(bytes)), english, bytes);
  }
});

test('several dropped files get a row each; a broken one names itself; all come as one zip', async () => {
  const page = await openPage(bench.browser);
  page.expectedFailures.add('/convert.cgi');
  await page.goto(bench.service.origin + '/');
  await drop(page, [['sheet.ps', postscript], ['sheet.ps', postscript],
    ['broken.ps', '%!PS\n1 2 nosuch\n'], ['letter.txt', 'Dear class,\nhello\n']]);
  await waitForBatch(page);
  const found = await rows(page);
  assert.deepEqual(found.map((row) => [row.name, row.download]), [
    ['sheet.ps', 'sheet.pdf'], ['sheet.ps', 'sheet.pdf'], ['broken.ps', null], ['letter.txt', null]]);
  assert.match(found[0].state, /^Done, 1 page$/);
  assert.match(found[2].state, /^Failed: The file uses an operator that is not defined: nosuch/);
  assert.equal(found[3].state,
    'Failed: This is a text file, not PostScript: PostScript files begin with %!');
  assert.equal(await page.$eval('.upload-status', (p) => p.textContent), '2 of 4 converted, 2 not: see the list.');
  assert.equal(await page.$eval('.upload-status', (p) => p.getAttribute('role')), 'status');
  assert.deepEqual(await axeViolations(page), []);

  const saved = join(bench.dir.path, 'zip');
  await mkdir(saved);
  const downloads = await downloadsInto(bench.browser, saved);
  await page.click('.batch-actions button');
  const name = await downloads.next();
  assert.equal(name, 'turtle2pdf.zip');
  const zip = join(saved, name);
  execFileSync('unzip', ['-tq', zip]);
  assert.deepEqual(execFileSync('zipinfo', ['-1', zip], { encoding: 'utf8' }).trim().split('\n'),
    ['sheet.pdf', 'sheet-2.pdf']);
  for (const entry of ['sheet.pdf', 'sheet-2.pdf'])
    assert.equal(execFileSync('unzip', ['-p', zip, entry]).subarray(0, 5).toString(), '%PDF-');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('where the zip cannot be made here, each PDF downloads on its own', async () => {
  const page = await openPage(bench.browser);
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    // As an instance answers that holds none of the batch's PDFs.
    if (new URL(request.url()).pathname === '/zip')
      request.respond({ status: 404, contentType: 'text/html', body: 'missing' });
    else request.continue();
  });
  page.expectedFailures.add('/zip');
  await page.goto(bench.service.origin + '/');
  await drop(page, [['one.ps', postscript], ['two.ps', postscript]]);
  await waitForBatch(page);
  const saved = join(bench.dir.path, 'single');
  await mkdir(saved);
  await downloadsInto(bench.browser, saved);
  await page.click('.batch-actions button');
  await page.waitForFunction(() => /one by one/.test(document.querySelector('.upload-status').textContent));
  const end = Date.now() + 20000;
  let names = [];
  while (Date.now() < end && names.length < 2) {
    names = (await readdir(saved)).filter((name) => !name.endsWith('.crdownload')).sort();
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.deepEqual(names, ['one.pdf', 'two.pdf']);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a file over the limit is refused before it is sent, in the service\'s words', async () => {
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  const posts = [];
  page.on('request', (request) => {
    if (request.method() === 'POST') posts.push(request.url());
  });
  const file = join(bench.dir.path, 'big.ps');
  const padding = 8192 - postscript.length - 2;
  await writeFile(file, postscript + '%' + 'x'.repeat(padding) + '\n');
  await (await page.$('#inputfile')).uploadFile(file);
  await page.click('form.upload button[type=submit]');
  const notice = await page.waitForSelector('p.notice[role=alert]');
  assert.equal(await notice.evaluate((p) => p.textContent),
    'big.ps is 8 KB. Uploads may hold at most 2.9 KB.');
  assert.match(await page.$eval('.limits', (p) => p.textContent), /^Files up to 2\.9 KB\./);
  // In a batch the row says so, and the others still go.
  await drop(page, [['big.ps', 'x'.repeat(5000)], ['small.ps', postscript]]);
  await waitForBatch(page);
  assert.deepEqual((await rows(page)).map((row) => row.state),
    ['big.ps is 4.9 KB. Uploads may hold at most 2.9 KB.', 'Done, 1 page']);
  assert.deepEqual(posts.length, 1, 'only the small file was sent');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('progress says how much of how large, then moves while converting, and Cancel stops it', async () => {
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  await page.$eval('#upload-progress', (bar) => {
    window.seen = { labels: [], indeterminate: false, statuses: [] };
    const label = document.querySelector('form.upload .progress label');
    const status = document.querySelector('.upload-status');
    new MutationObserver(() => {
      window.seen.labels.push(label.textContent);
      window.seen.indeterminate ||= !bar.hasAttribute('value') && bar.checkVisibility();
      window.seen.statuses.push(status.textContent);
    }).observe(document.querySelector('form.upload'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  const enabled = await page.$eval('form.upload button[type=submit]', (b) => getComputedStyle(b).backgroundColor);
  // Some seconds of work for Ghostscript, from a small file.
  const slow = join(bench.dir.path, 'slow.ps');
  await writeFile(slow, '%!PS\n0 1 1 400000000 { pop } for showpage\n');
  await (await page.$('#inputfile')).uploadFile(slow);
  await page.click('form.upload button[type=submit]');
  await page.waitForFunction(() => document.querySelector('form.upload .progress label').textContent === 'Converting…');
  const button = await page.$eval('form.upload button[type=submit]', (b) => ({
    disabled: b.disabled, background: getComputedStyle(b).backgroundColor, cursor: getComputedStyle(b).cursor,
  }));
  assert.ok(button.disabled);
  assert.notEqual(button.background, enabled, 'the disabled button looks disabled');
  assert.equal(button.cursor, 'not-allowed');
  assert.equal(await page.$eval('.upload-status', (p) => p.textContent), 'Converting slow.ps…');
  await page.click('button.cancel');
  await page.waitForFunction(() => /^Cancelled/.test(document.querySelector('.upload-status').textContent));
  const seen = await page.evaluate(() => window.seen);
  assert.ok(seen.labels.some((text) => /^\d+ % of \d+(\.\d)? bytes$/.test(text)), seen.labels.join(' | '));
  assert.ok(seen.indeterminate, 'the bar turned indeterminate');
  assert.ok(seen.statuses.includes('Uploading slow.ps, 42 bytes.'), seen.statuses.join(' | '));
  assert.equal(await page.$eval('.upload-status', (p) => p.textContent), 'Cancelled: slow.ps was not converted.');
  assert.equal(await page.$eval('form.upload button[type=submit]', (b) => b.disabled), false);
  assert.ok(await page.$eval('button.cancel', (b) => b.hidden));
  assert.equal(await page.$('section.result'), null, 'no result page');
  // The service hears of it: the request ends without an answer.
  const end = Date.now() + 30000;
  while (Date.now() < end && !/POST \/convert\.cgi\?preview (-|499|5\d\d) /.test(bench.service.log()))
    await new Promise((resolve) => setTimeout(resolve, 100));
  assert.match(bench.service.log(), /POST \/convert\.cgi\?preview (-|499|5\d\d) /);
  // The one failed request is the cancelled upload.
  assert.deepEqual(page.problems.map((problem) => problem.replace(/:\d+\//, ':PORT/')),
    ['request failed: http://127.0.0.1:PORT/convert.cgi?preview net::ERR_ABORTED']);
  await page.close();
});

test('the preview opens the first page at full size and tells the page count', async () => {
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  await drop(page, [['two pages.ps', '%!PS\n100 100 moveto 300 300 lineto stroke showpage\nshowpage\n']]);
  await page.waitForSelector('section.result', { timeout: 30000 });
  assert.match(await page.$eval('.preview figcaption', (f) => f.textContent), /^The PDF has 2 pages\./);
  const preview = await page.$eval('.preview img', async (img) => {
    await img.decode();
    return { natural: img.naturalWidth, shown: img.getBoundingClientRect().width, link: img.closest('a').href };
  });
  assert.equal(preview.natural, 800);
  assert.ok(preview.shown >= 300, `shown ${preview.shown} px wide`);
  await Promise.all([page.waitForNavigation(), page.click('.preview a.enlarge')]);
  assert.equal(page.url(), preview.link);
  assert.match(page.url(), /\/tgetfile\/[0-9a-f]{32}\.png$/);
  await page.close();
});

test('the batch fits a phone and passes axe', async () => {
  const page = await openPage(bench.browser, phone);
  page.expectedFailures.add('/convert.cgi');
  await page.goto(bench.service.origin + '/');
  await drop(page, [['Arbeitsblatt mit einem sehr langen Namen für die Klasse 4b.ps', postscript],
    ['x.ps', '%!PS\n1 2 nosuch\n']]);
  await waitForBatch(page);
  assert.deepEqual(await phoneProblems(page), []);
  assert.deepEqual(await axeViolations(page), []);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a batch of 25 files: every one converted, two at a time, then in two zips and one PDF of 25 pages', async () => {
  // The service's own limits, far above these files' sizes.
  const service = await startService();
  try {
    await batchOf25(service);
  } finally {
    await service.stop();
  }
});

async function batchOf25(service) {
  const page = await openPage(bench.browser);
  await page.goto(service.origin + '/');
  await page.evaluate(() => {
    window.converting = 0;
    window.mostAtOnce = 0;
    // Heard before the page's own listeners, which start the next one.
    window.XMLHttpRequest = class extends XMLHttpRequest {
      constructor() {
        super();
        this.addEventListener('loadstart', () => { window.mostAtOnce = Math.max(window.mostAtOnce, ++window.converting); });
        for (const end of ['load', 'error', 'abort']) this.addEventListener(end, () => { window.converting -= 1; });
      }
    };
  });
  const files = Array.from({ length: 25 }, (_, i) => [`page-${String(i + 1).padStart(2, '0')}.ps`,
    `%!PS\n/Helvetica findfont 40 scalefont setfont 100 400 moveto (${i + 1}) show showpage\n`]);
  await drop(page, files);
  await waitForBatch(page);
  const found = await rows(page);
  assert.deepEqual(found.map((row) => row.name), files.map(([name]) => name), 'each named, in order');
  assert.ok(found.every((row) => row.state === 'Done, 1 page'), found.map((row) => row.state).join(' | '));
  assert.equal(await page.evaluate(() => window.mostAtOnce), 2, 'two at a time');
  assert.equal(await page.$eval('.upload-status', (p) => p.textContent), '25 of 25 converted.');

  const zips = join(bench.dir.path, 'zips-25');
  await mkdir(zips);
  await downloadsInto(bench.browser, zips);
  await page.click('.batch-actions .download-all');
  await page.waitForFunction(() => /in 2 zips/.test(document.querySelector('.upload-status').textContent));
  const end = Date.now() + 30000;
  let names = [];
  while (Date.now() < end && names.length < 2) {
    names = (await readdir(zips)).filter((name) => !name.endsWith('.crdownload'));
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.deepEqual(names.sort(), ['turtle2pdf-1-of-2.zip', 'turtle2pdf-2-of-2.zip']);
  const zipped = names.flatMap((name) => execFileSync('zipinfo', ['-1', join(zips, name)], { encoding: 'utf8' }).trim().split('\n'));
  assert.equal(zipped.length, 25, 'at most 20 a zip, all of them');

  const joined = join(bench.dir.path, 'joined-25');
  await mkdir(joined);
  const downloads = await downloadsInto(bench.browser, joined);
  await page.click('.batch-actions .join-all');
  const name = await downloads.next(60000);
  assert.equal(name, 'turtle2pdf.pdf');
  assert.equal(await pageCount(join(joined, name)), 25);
  const text = execFileSync('pdftotext', [join(joined, name), '-'], { encoding: 'utf8' });
  assert.deepEqual(text.split('\f').slice(0, 25).map((page) => page.trim()),
    files.map((_, i) => String(i + 1)), 'in the batch\'s order');
  assert.deepEqual(page.problems, []);
  await page.close();
}
