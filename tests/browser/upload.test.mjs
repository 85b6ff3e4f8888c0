// Uploading PostScript as a person does: by the file chooser, by dropping
// it on the page, and with JavaScript off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  downloadsInto, openPage, pageCount, postscript, readFile, watchProgress, testBench,
} from './support.mjs';

const bench = testBench();

// The result page: its heading, the PDF it links and the preview.
async function expectResult(page, fileName) {
  await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
  assert.equal(await page.$eval('h1', (h) => h.textContent), 'Your PDF is ready');
  assert.match(await page.$eval('#result-title', (h) => h.textContent), new RegExp(fileName.replace('.', '\\.')));
  const link = await page.$eval('a.button[href*="/tgetfile/"]', (a) => a.href);
  assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/tgetfile\/[0-9a-f]{32}\.pdf$/);
  const preview = await page.waitForSelector('.preview img', { timeout: 5000 });
  const shown = await preview.evaluate(async (img) => {
    await img.decode();
    return img.naturalWidth > 0;
  });
  assert.ok(shown, 'the preview shows the first page');
  assert.match(await page.$eval('section.result', (s) => s.textContent), /The link works until/);
  assert.ok(await page.$('a[href="/"]'), 'a way to convert another');
  return link;
}

async function expectOnePagePdf(bytes) {
  assert.equal(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
  const path = join(bench.dir.path, 'check.pdf');
  await writeFile(path, bytes);
  assert.equal(await pageCount(path), 1);
}

test('a file from the chooser is uploaded with progress, previewed and downloaded by its name', async () => {
  const file = join(bench.dir.path, 'Hello drawing.ps');
  await writeFile(file, postscript + '%' + 'padding '.repeat(200000) + '\n');
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  const progress = await watchProgress(page, '#upload-progress');
  const chooser = await page.$('#inputfile');
  await chooser.uploadFile(file);
  await page.click('form.upload button[type=submit]');
  await expectResult(page, 'Hello drawing.ps');
  assert.ok(await progress.shown(), 'the progress bar showed');
  assert.ok((await progress.seen()).includes(100), 'the bar reached its end');

  const saved = join(bench.dir.path, 'saved');
  await mkdir(saved);
  const downloads = await downloadsInto(bench.browser, saved);
  await page.click('a.button[href*="/tgetfile/"]');
  const name = await downloads.next();
  assert.equal(name, 'Hello drawing.pdf');
  await expectOnePagePdf(await readFile(join(saved, name)));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a file dropped anywhere on the page is uploaded at once', async () => {
  const page = await openPage(bench.browser);
  await page.goto(bench.service.origin + '/');
  const progress = await watchProgress(page, '#upload-progress');
  await page.evaluate((text) => {
    const files = new DataTransfer();
    files.items.add(new File([text], 'Zeichnung für Åsa.ps', { type: 'application/postscript' }));
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.querySelector('h1').dispatchEvent(
        new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: files }));
  }, postscript);
  const link = await expectResult(page, 'Zeichnung für Åsa.ps');
  assert.ok(await progress.shown(), 'the progress bar showed');
  assert.ok((await progress.seen()).includes(100));
  const answer = await fetch(link);
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-disposition'), 'attachment; ' +
    'filename="Zeichnung f_r _sa.pdf"; filename*=UTF-8\'\'Zeichnung%20f%C3%BCr%20%C3%85sa.pdf');
  await expectOnePagePdf(Buffer.from(await answer.arrayBuffer()));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without JavaScript the plain form still converts', async () => {
  const file = join(bench.dir.path, 'plain.ps');
  await writeFile(file, postscript);
  const page = await openPage(bench.browser);
  await page.setJavaScriptEnabled(false);
  await page.goto(bench.service.origin + '/');
  await (await page.$('#inputfile')).uploadFile(file);
  await Promise.all([page.waitForNavigation(), page.click('form.upload button[type=submit]')]);
  assert.equal(page.url(), bench.service.origin + '/convert.cgi?preview');
  const link = await expectResult(page, 'plain.ps');
  await expectOnePagePdf(Buffer.from(await (await fetch(link)).arrayBuffer()));
  assert.deepEqual(page.problems, []);
  await page.close();
});
