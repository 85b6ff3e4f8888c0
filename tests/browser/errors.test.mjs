// What a person is told when something goes wrong; every such page leads
// back to the form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { openPage, testBench } from './support.mjs';

const bench = testBench(['--keep', '1200']);

async function expectNotice(page, title, pattern) {
  await page.waitForSelector('section.notice', { timeout: 30000 });
  assert.equal(await page.$eval('h1', (h) => h.textContent), title);
  assert.match(await page.$eval('section.notice', (s) => s.textContent), pattern);
  await Promise.all([page.waitForNavigation(), page.click('main a[href="/"]')]);
  assert.ok(await page.$('form.upload'), 'the link leads back to the form');
}

async function upload(page, name, bytes) {
  const file = join(bench.dir.path, name);
  await writeFile(file, bytes);
  page.expectedFailures.add('/convert.cgi');
  await page.goto(bench.service.origin + '/');
  await (await page.$('#inputfile')).uploadFile(file);
  await page.click('form.upload button[type=submit]');
}

test('the form will not send without a file, and the service asks for one', async () => {
  const page = await openPage(bench.browser);
  page.expectedFailures.add('/convert.cgi');
  await page.goto(bench.service.origin + '/');
  await page.click('form.upload button[type=submit]');
  assert.notEqual(await page.$eval('#inputfile', (input) => input.validationMessage), '');
  assert.equal(await page.$('section.notice'), null, 'nothing was sent');

  await page.setJavaScriptEnabled(false);
  await page.reload();
  await page.$eval('#inputfile', (input) => input.removeAttribute('required'));
  const [answer] = await Promise.all([page.waitForNavigation(),
    page.click('form.upload button[type=submit]')]);
  assert.equal(answer.status(), 400);
  assert.ok(await page.$('form.upload #inputfile'), 'the form again');
  await expectNotice(page, 'Choose a PostScript file first', /Pick one with the file chooser/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a picture is named for what it is', async () => {
  const page = await openPage(bench.browser);
  const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082', 'hex');
  await upload(page, 'photo.ps', png);
  await expectNotice(page, 'This is not a PostScript file', /PNG/i);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a failed conversion says what went wrong in words, with Ghostscript\'s line below', async () => {
  const page = await openPage(bench.browser);
  await upload(page, 'broken.ps', '%!PS\n1 2 nosuchop\nshowpage\n');
  await page.waitForSelector('section.notice', { timeout: 30000 });
  assert.match(await page.$eval('section.notice > p', (p) => p.textContent),
    /operator that is not defined: nosuchop/);
  assert.match(await page.$eval('pre.detail', (pre) => pre.textContent), /Error: \/undefined in nosuchop/);
  await expectNotice(page, 'The conversion failed', /nosuchop/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an expired or unknown link says how long links last', async () => {
  const page = await openPage(bench.browser);
  page.expectedFailures.add('/tgetfile/0123456789abcdef0123456789abcdef.pdf');
  const answer = await page.goto(bench.service.origin + '/tgetfile/0123456789abcdef0123456789abcdef.pdf');
  assert.equal(answer.status(), 404);
  await expectNotice(page, 'This link has expired', /Links last 20 minutes/);
  assert.deepEqual(page.problems, []);
  await page.close();
});
