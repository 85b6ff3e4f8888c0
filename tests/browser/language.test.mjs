// The pages in German and in English: the browser's Accept-Language
// chooses, the switch on the page overrules it and is kept, and a German
// page has no English sentence left, in what is seen and what a screen
// reader says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import {
  axeViolations, drawnLines, freshHome, leaveEditor, openPage, phone, phoneProblems, postscript,
  testBench, typeCode,
} from './support.mjs';

const bench = testBench();
const german = { 'Accept-Language': 'de-DE,de;q=0.9,en;q=0.8' };

// The catalog's entries: each English source string with its German.
function catalogEntries(text) {
  const entries = [];
  let entry = null;
  let field = null;
  const unquote = (quoted) => JSON.parse(quoted);
  for (const line of text.split('\n')) {
    let found = /^(msgid|msgid_plural|msgstr(?:\[\d+\])?) (".*")$/.exec(line);
    if (found) {
      if (found[1] === 'msgid') entries.push((entry = { msgstr: [] }));
      field = found[1];
      const value = unquote(found[2]);
      if (field.startsWith('msgstr')) entry.msgstr.push(value);
      else entry[field] = value;
      continue;
    }
    found = /^(".*")$/.exec(line);
    if (found && entry) {
      const value = unquote(found[1]);
      if (field.startsWith('msgstr')) entry.msgstr[entry.msgstr.length - 1] += value;
      else entry[field] += value;
    }
  }
  return entries.filter((e) => e.msgid);
}

// A pattern for each English string that German says otherwise: its
// places ({1}, %s, %1$s) stand for any text.
const englishSentences = catalogEntries(await readFile(new URL('../../po/de.po', import.meta.url), 'utf8'))
  .flatMap((entry) => [entry.msgid, entry.msgid_plural].filter((english) =>
    english && !entry.msgstr.includes(english)))
  .map((english) => {
    const pattern = english.split(/\{\d+\}|%\d\$s|%s/)
      .map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.+?');
    return { english, pattern: new RegExp(`^${pattern}$`, 's') };
  });
// Words of English sentences that German texts do not use.
const englishWords = /\b(the|and|is|are|of|your|you|with|this|that|to|from|not|here|there)\b/i;

// Every text the page shows or gives to a screen reader, but the code.
function textsOf(page) {
  return page.evaluate(() => {
    const texts = [];
    const skip = 'code, pre, .CodeMirror, textarea, script, style, #page-words';
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent.replace(/\s+/g, ' ').trim();
      const parent = node.parentElement;
      if (!text || parent.closest(skip) || !parent.checkVisibility()) continue;
      texts.push({ text, where: parent.outerHTML.slice(0, 80) });
    }
    for (const element of document.querySelectorAll('*')) {
      if (element.closest('.CodeMirror-code')) continue;
      for (const name of ['aria-label', 'aria-description', 'aria-roledescription', 'title', 'alt',
        'placeholder']) {
        const value = element.getAttribute(name);
        if (value && value.trim()) texts.push({ text: value.trim(), where: `${element.tagName} ${name}` });
      }
    }
    texts.push({ text: document.title, where: 'title' });
    return texts;
  });
}

// The texts that are English: a sentence of the catalog German says
// otherwise, or a sentence built of English words.
async function englishLeft(page) {
  const found = [];
  for (const { text, where } of await textsOf(page)) {
    const sentence = englishSentences.find(({ pattern }) => pattern.test(text));
    if (sentence) found.push(`${where}: "${text}" is "${sentence.english}"`);
    else if (englishWords.test(text)) found.push(`${where}: "${text}"`);
  }
  return found;
}

async function germanPage(browser, viewport) {
  const page = await openPage(browser, viewport);
  await page.setExtraHTTPHeaders(german);
  return page;
}

test('Accept-Language: de gives a German page with no English left', async () => {
  const page = await germanPage(bench.browser);
  const response = await page.goto(bench.service.origin + '/healthz');
  await page.evaluate(() => localStorage.clear());
  const home = await page.goto(bench.service.origin + '/');
  assert.equal(home.headers()['content-language'], 'de');
  assert.match(home.headers().vary || '', /Accept-Language/);
  assert.match(home.headers().vary || '', /Cookie/);
  assert.equal(await page.$eval('html', (html) => html.lang), 'de');
  assert.ok(response.ok());
  await page.waitForSelector('#sheet #drawing');
  assert.deepEqual(await englishLeft(page), [], 'the home page');
  assert.deepEqual(await axeViolations(page), []);

  // A mistake, in German, where it is.
  await typeCode(page, 'FARBE gr');
  await page.keyboard.sendCharacter('ü');
  await page.waitForFunction(() => document.querySelector('.CodeMirror').CodeMirror.getValue().endsWith('ü'));
  await page.keyboard.type('n');
  await leaveEditor(page);
  await page.waitForSelector('#source-error:not([hidden])');
  assert.equal(await page.$eval('#source-error p', (p) => p.textContent),
    'Zeile 1, Spalte 7: Die Farbe „grün“ kenne ich nicht. Schreib ü als ue: gruen');
  assert.equal(await page.$eval('#drawing-status', (p) => p.textContent),
    'Nicht gezeichnet: Da ist ein Fehler.');
  assert.deepEqual(await englishLeft(page), [], 'the page with a mistake');
  assert.deepEqual(await axeViolations(page), []);

  // The drawing fitted and presented, the share dialog, My drawings.
  await typeCode(page, 'WH 4 [ VW 100 RE 90 ]');
  await drawnLines(page, 4);
  await page.click('#view-fit');
  await page.click('#present');
  assert.deepEqual(await englishLeft(page), [], 'presenting');
  await page.click('#present');
  await page.click('#share');
  await page.waitForSelector('#share-qr svg');
  assert.deepEqual(await englishLeft(page), [], 'the share dialog');
  await page.click('#share-close');
  await page.click('#my-drawings');
  await page.waitForSelector('#drawings-dialog[open] li');
  assert.deepEqual(await englishLeft(page), [], 'My drawings');
  await page.click('#drawings-forget');
  assert.deepEqual(await englishLeft(page), [], 'Forget my drawings');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the German page on a phone and the pages the server makes without the script', async () => {
  const page = await germanPage(bench.browser, phone);
  await freshHome(page, bench.service.origin);
  await page.waitForSelector('#sheet #drawing');
  assert.deepEqual(await phoneProblems(page), []);
  assert.deepEqual(await englishLeft(page), []);

  await page.setJavaScriptEnabled(false);
  for (const path of ['/', '/nothing/here', '/tgetfile/00000000000000000000000000000000.pdf']) {
    page.expectedFailures.add(path);
    await page.goto(bench.service.origin + path);
    assert.equal(await page.$eval('html', (html) => html.lang), 'de', path);
    assert.deepEqual(await englishLeft(page), [], path);
  }
  // A drawing with a mistake, sent without the script: the page says
  // where, in German.
  await page.goto(bench.service.origin + '/');
  await page.$eval('#source', (area) => (area.value = 'VW 10\nvw 100'));
  page.expectedFailures.add('/turtle');
  await Promise.all([page.waitForNavigation(), page.click('form.turtle button[type=submit]')]);
  const notice = await page.$eval('section.notice', (section) => section.textContent);
  assert.match(notice, /Zeile 2, Spalte 1: Das Wort „vw“ kenne ich nicht\. Schreib es mit Großbuchstaben: VW/);
  assert.deepEqual(await englishLeft(page), [], 'the error page');
  // A drawing that converts: the answer page, with its PDF, in German.
  await page.goto(bench.service.origin + '/');
  await page.$eval('#source', (area) => (area.value = 'WH 4 [ VW 100 RE 90 ]'));
  await Promise.all([page.waitForNavigation(), page.click('form.turtle button[type=submit]')]);
  await page.waitForSelector('section.result');
  assert.equal(await page.$eval('#result-title', (h) => h.textContent), 'Deine Schildkröten-Zeichnung');
  assert.deepEqual(await englishLeft(page), [], 'the answer page');
  await page.setJavaScriptEnabled(true);
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
});

test('the switch changes the language, and a reload keeps it', async () => {
  const page = await germanPage(bench.browser);
  await freshHome(page, bench.service.origin);
  assert.equal(await page.$eval('html', (html) => html.lang), 'de');
  await Promise.all([page.waitForNavigation(), page.click('.languages a[hreflang="en"]')]);
  assert.equal(await page.$eval('html', (html) => html.lang), 'en');
  assert.equal(await page.$eval('#turtle-title', (h) => h.textContent), 'Draw with turtle code');
  const cookie = (await page.cookies()).find((c) => c.name === 'lang');
  assert.equal(cookie.value, 'en');
  assert.equal(cookie.sameSite, 'Lax');
  await page.reload();
  assert.equal(await page.$eval('html', (html) => html.lang), 'en', 'kept over a reload');
  // The preview speaks the page's language too.
  await typeCode(page, 'FARBE rott');
  await leaveEditor(page);
  await page.waitForSelector('#source-error:not([hidden])');
  assert.match(await page.$eval('#source-error p', (p) => p.textContent), /^Line 1, column 7: /);
  await Promise.all([page.waitForNavigation(), page.click('.languages a[hreflang="de"]')]);
  assert.equal(await page.$eval('html', (html) => html.lang), 'de');
  assert.equal(await page.$eval('.languages [aria-current]', (a) => a.getAttribute('hreflang')), 'de');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a batch of uploads: each row says in German how its file went', async () => {
  const page = await germanPage(bench.browser);
  page.expectedFailures.add('/convert.cgi');
  await freshHome(page, bench.service.origin);
  await page.evaluate((postscript) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([postscript], 'blatt.ps'));
    transfer.items.add(new File(['Liebe Klasse 6b\n'], 'brief.txt'));
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.querySelector('h1').dispatchEvent(
        new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, postscript);
  await page.waitForFunction(() =>
    document.querySelector('.upload-status').textContent.startsWith('1 von 2 umgewandelt'), { timeout: 60000 });
  assert.deepEqual(await page.$$eval('ol.batch .state', (states) => states.map((s) => s.textContent)), [
    'Fertig, 1 Seite',
    'Nicht umgewandelt: Das ist eine Textdatei, kein PostScript: PostScript-Dateien fangen mit %! an',
  ]);
  assert.deepEqual(await englishLeft(page), [], 'the batch');
  await page.close();
});

test('a share link opens in the reader\'s language', async () => {
  const page = await germanPage(bench.browser);
  await freshHome(page, bench.service.origin);
  await typeCode(page, 'WH 3 [ VW 100 RE 120 ]');
  await drawnLines(page, 3);
  await page.click('#share');
  await page.waitForSelector('#share-dialog[open]');
  const link = await page.$eval('#share-link', (field) => field.value);
  await page.close();

  for (const [accept, language] of [['en-GB', 'en'], ['de-AT', 'de']]) {
    const context = await bench.browser.createBrowserContext();
    const reader = await context.newPage();
    await reader.setExtraHTTPHeaders({ 'Accept-Language': accept });
    await reader.goto(link);
    await reader.waitForSelector('#sheet #drawing');
    assert.equal(await reader.$eval('html', (html) => html.lang), language, accept);
    assert.equal(await reader.$$eval('#sheet #drawing line', (lines) => lines.length), 3, accept);
    await context.close();
  }
});

test('POST /turtle with a mistake: the page and the JSON say where, in the request\'s language', async () => {
  const cases = [
    ['de', 'Zeile 2, Spalte 1: Das Wort „vw“ kenne ich nicht. Schreib es mit Großbuchstaben: VW',
      'Das Wort „vw“ kenne ich nicht'],
    ['en', "Line 2, column 1: I don't know the word 'vw'. Write it in capital letters: VW",
      "I don't know the word 'vw'"],
  ];
  for (const [language, shown, message] of cases) {
    const form = new FormData();
    form.append('source', 'VW 10\nvw 100');
    const page = await fetch(bench.service.origin + '/turtle', {
      method: 'POST', body: form, headers: { 'Accept-Language': language },
    });
    assert.equal(page.status, 422);
    assert.equal(page.headers.get('content-language'), language);
    const html = await page.text();
    assert.ok(html.includes(shown.replace(/'/g, '&#39;')) || html.includes(shown), `${language}: ${html}`);
    assert.ok(html.includes('No matching token found!'), 'the classic text stays in the detail');

    const json = await fetch(bench.service.origin + '/turtle', {
      method: 'POST', body: form, headers: { 'Accept-Language': language, Accept: 'application/json' },
    });
    assert.equal(json.status, 422);
    const answer = await json.json();
    assert.equal(answer.error.code, 'compile_error');
    assert.match(answer.error.detail, /No matching token found!/, 'the classic text in the detail');
    assert.equal(answer.diagnostics.length, 1);
    const [found] = answer.diagnostics;
    assert.deepEqual([found.line, found.column, found.endLine, found.endColumn], [2, 1, 2, 3]);
    assert.equal(found.message, message);
  }
});
