// A class in a real browser: a teacher makes it on the page; three pupils,
// each in a browser of their own, join by the link, by the typed code and
// by the QR code on the beamer, draw and hand in; the teacher's page shows
// them, the print has a page for each where its own PDF has the drawing,
// the zip a PDF for each; closing refuses a hand-in in words, deleting
// leaves words on both pages.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  axeViolations, freshHome, openPage, pageCount, phone, phoneProblems, startBrowser, startService,
  tempDir, typeCode,
} from './support.mjs';
import { handIn, makeClass } from './class_steps.mjs';

let service;
let browser;
let dir;
before(async () => {
  service = await startService();
  browser = await startBrowser();
  dir = await tempDir();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  await dir?.remove();
});

const pupils = [
  { name: 'Zoë', code: 'FARBE rot WH 5 [ VW 150 RE 144 ]', again: 'FARBE blau STIFT 3 WH 6 [ VW 90 RE 60 ]' },
  { name: 'Ada', code: 'WH 4 [ VW 120 RE 90 ]' },
  { name: 'Bo', code: 'WH 36 [ VW 200 RE 170 ]' },
];

function teacherFetch(klass, path) {
  return fetch(`${service.origin}/classes/${klass.id}${path}`, { headers: { Authorization: `Bearer ${klass.token}` } });
}

async function saved(answer, name) {
  assert.equal(answer.status, 200, await answer.clone().text());
  const file = join(dir.path, name);
  await writeFile(file, Buffer.from(await answer.arrayBuffer()));
  return file;
}

// The page of a PDF in grey at 50 dpi, its top 40 points (the margin of
// a class's print) left out.
function grey(pdf, page) {
  const out = execFileSync('pdftoppm', ['-r', '50', '-gray', '-f', String(page), '-l', String(page), pdf]);
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(out.subarray(0, 32).toString('latin1'));
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = out.subarray(header[0].length);
  return { width, height, pixels: pixels.subarray(Math.ceil(40 * 50 / 72) * width) };
}

test('a class hands in, the teacher sees it, prints it and zips it, closes and deletes it', async () => {
  const teacherPage = await openPage(browser);
  const klass = await makeClass(teacherPage, service.origin);
  assert.deepEqual(await teacherPage.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('turtle2pdf-class.'))),
    [`turtle2pdf-class.${klass.id}`], 'My classes keeps it');

  // The teacher's page: the token leaves the address bar at once.
  await teacherPage.goto(klass.teacherLink);
  await teacherPage.waitForFunction(() => /takes hand-ins/.test(document.getElementById('class-open').textContent));
  assert.equal(new URL(teacherPage.url()).hash, '');
  await teacherPage.click('#class-beamer');
  const qr = await teacherPage.waitForSelector('dialog.beamer-dialog[open] svg');
  const picture = join(dir.path, 'qr.png');
  await qr.screenshot({ path: picture });
  const fromQr = execFileSync('zbarimg', ['-q', '--raw', picture]).toString().trim();
  assert.equal(fromQr, klass.pupilLink);
  assert.equal(await teacherPage.$eval('.beamer-code', (p) => p.textContent), klass.code);
  await teacherPage.click('#beamer-close');

  // Three pupils, three browsers: by the link, by the typed code, by the QR code.
  const contexts = await Promise.all(pupils.map(() => browser.createBrowserContext()));
  const pages = await Promise.all(contexts.map((context) => openPage(context)));
  await pages[0].goto(klass.pupilLink);
  await freshHome(pages[1], service.origin);
  await pages[1].type('#join-code', `${klass.code.slice(0, 3).toLowerCase()}-${klass.code.slice(3)}`);
  await Promise.all([pages[1].waitForNavigation(), pages[1].click('form.join-class button[type=submit]')]);
  await pages[2].goto(fromQr);
  for (const page of pages) {
    await page.waitForSelector('#hand-in');
    assert.match(await page.$eval('.class-task', (p) => p.textContent), /Zeichne einen Stern/);
    assert.equal(await page.evaluate(() => document.querySelector('.CodeMirror').CodeMirror.getValue()),
      'WH 5 [ VW 100 RE 144 ]', 'the starting code');
  }
  for (let i = 0; i < pupils.length; i++) {
    await typeCode(pages[i], pupils[i].code);
    assert.match(await handIn(pages[i], pupils[i].name), /^Handed in at \d\d:\d\d/);
  }
  // Zoë again, with another drawing, once the 5 seconds between hand-ins are over.
  await new Promise((resolve) => setTimeout(resolve, 5200));
  await typeCode(pages[0], pupils[0].again);
  assert.match(await handIn(pages[0], pupils[0].name), /2 times so far/);

  // The teacher's page follows: three, by name, Zoë's latest drawing.
  await teacherPage.waitForFunction(() => document.querySelectorAll('.hand-in-card').length === 3 &&
    /handed in 2 times/.test(document.querySelector('.hand-ins').textContent), { timeout: 10000 });
  const cards = await teacherPage.$$eval('.hand-in-card', (items) => items.map((item) => ({
    name: item.querySelector('.pupil-name').textContent, lines: item.querySelectorAll('svg line').length,
    colour: item.querySelector('svg line')?.getAttribute('stroke'),
  })));
  assert.deepEqual(cards.map((card) => card.name), ['Ada', 'Bo', 'Zoë']);
  assert.equal(cards[2].lines, 6);
  assert.equal(cards[2].colour, '#0000ff');

  // One PDF: a page a pupil, by name, each drawing where its own PDF has it.
  const print = await saved(await teacherFetch(klass, '/print.pdf'), 'print.pdf');
  assert.equal(await pageCount(print), 3);
  const text = execFileSync('pdftotext', [print, '-']).toString();
  assert.ok(text.indexOf('Ada') < text.indexOf('Bo') && text.indexOf('Bo') < text.indexOf('Zoë'), text);
  assert.equal(text.split('Sterne 3b').length - 1, 3, 'the class in each margin');
  const latest = [pupils[1].code, pupils[2].code, pupils[0].again];
  for (let i = 0; i < 3; i++) {
    const form = new FormData();
    form.append('source', latest[i]);
    const own = await (await fetch(service.origin + '/turtle', { method: 'POST', body: form, headers: { Accept: 'application/json' } })).json();
    const ownPdf = await saved(await fetch(own.pdf), `own-${i}.pdf`);
    const a = grey(print, i + 1), b = grey(ownPdf, 1);
    assert.equal(a.width, b.width);
    let differing = 0, ink = 0;
    for (let p = 0; p < a.pixels.length; p++) {
      if (b.pixels[p] < 200) ink++;
      if (Math.abs(a.pixels[p] - b.pixels[p]) > 64) differing++;
    }
    assert.ok(ink > 50, `the drawing of page ${i + 1} has ink`);
    assert.ok(differing <= ink / 100, `page ${i + 1}: ${differing} of ${ink} ink pixels differ`);
  }
  // The teacher's page downloads it too.
  await teacherPage.click('#class-print');
  await teacherPage.waitForFunction(() => /Downloaded: Sterne 3b\.pdf/.test(document.getElementById('class-said').textContent));

  const zip = await saved(await teacherFetch(klass, '/handins.zip'), 'handins.zip');
  assert.deepEqual(execFileSync('unzip', ['-Z1', zip]).toString().trim().split('\n'), ['Ada.pdf', 'Bo.pdf', 'Zoë.pdf']);

  // Closed: a hand-in is refused in words.
  await teacherPage.click('#class-close');
  await teacherPage.waitForFunction(() => /closed/.test(document.getElementById('class-open').textContent));
  assert.match(await handIn(pages[1], 'Ada'), /Your teacher has closed the class/);

  // Deleted: the teacher's and the pupils' links say the class is gone.
  await teacherPage.click('#class-delete');
  await teacherPage.click('#class-delete-yes');
  await teacherPage.waitForFunction(() => /deleted/.test(document.getElementById('class-open').textContent));
  const reopened = await openPage(browser);
  const teacherAnswer = await reopened.goto(klass.teacherLink);
  assert.equal(teacherAnswer.status(), 410);
  assert.match(await reopened.$eval('main', (main) => main.textContent), /deleted this class/);
  const pupilAnswer = await pages[2].goto(klass.pupilLink);
  assert.equal(pupilAnswer.status(), 410);
  assert.match(await pages[2].$eval('main', (main) => main.textContent), /deleted this class/);

  for (const page of [teacherPage, ...pages]) assert.deepEqual(page.problems.filter((p) => !/status of 4(09|10)/.test(p)), []);
  await Promise.all(contexts.map((context) => context.close()));
});

test('the pages of a class pass axe, fit a phone and speak German', async () => {
  const page = await openPage(browser);
  const klass = await makeClass(page, service.origin);
  await page.keyboard.press('Escape');
  assert.deepEqual(await axeViolations(page), [], 'the home page with the class dialog');
  await page.goto(klass.teacherLink);
  await page.waitForFunction(() => /takes hand-ins/.test(document.getElementById('class-open').textContent));
  assert.deepEqual(await axeViolations(page), [], 'the teacher\'s page');
  // On a beamer's 1280×720 the title, the code, the QR code and Close fit without scrolling.
  await page.setViewport({ width: 1280, height: 720 });
  await page.click('#class-beamer');
  await page.waitForSelector('dialog.beamer-dialog[open] svg');
  const { scroll, client } = await page.$eval('dialog.beamer-dialog', (d) => ({ scroll: d.scrollHeight, client: d.clientHeight }));
  assert.ok(scroll <= client, `the beamer view is ${scroll} px tall in ${client} px`);
  await page.click('#beamer-close');
  const pupil = await openPage(browser, phone);
  await pupil.setExtraHTTPHeaders({ 'Accept-Language': 'de-DE,de;q=0.9' });
  await pupil.goto(klass.pupilLink);
  await pupil.waitForSelector('#hand-in');
  assert.equal(await pupil.$eval('#hand-in', (button) => button.textContent), 'Abgeben');
  assert.deepEqual(await phoneProblems(pupil), []);
  // The drawing is below the screen, but the small drawing waits for the
  // editor: the task is read first.
  await pupil.waitForSelector('#mini-view:not([hidden])', { visible: false });
  assert.equal(await pupil.$eval('#mini-view', (box) => box.checkVisibility()), false, 'the task in view');
  await pupil.click('.CodeMirror-code');
  await pupil.waitForFunction(() => document.querySelector('#mini-view').checkVisibility());
  assert.deepEqual(await axeViolations(pupil), [], 'the pupil\'s page');
  await pupil.click('#hand-in');
  await pupil.waitForSelector('dialog.hand-in-dialog[open]');
  assert.equal(await pupil.$eval('#hand-in-name-title', (h) => h.textContent), 'Wer gibt ab?');
});
