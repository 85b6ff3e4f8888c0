// A real conversion service and a real Chromium for one test file, and the
// checks every page must pass.
import { execFileSync, spawn } from 'node:child_process';
import { after, before } from 'node:test';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);
const axeSource = await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the browser tests through ctest`);
  return value;
}

export const examplesDir = required('EXAMPLES_DIR');

// Starts the service on a free port; resolves once it listens.
export function startService(flags = []) {
  const child = spawn(required('SERVICE_PROGRAM'),
    ['--listen', '127.0.0.1:0', '--compiler', required('COMPILER_PROGRAM'), ...flags],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the service did not start:\n' + log)), 20000);
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => {
      log += text;
      const listening = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (!listening) return;
      clearTimeout(timer);
      resolve({
        origin: `http://127.0.0.1:${listening[1]}`,
        log: () => log,
        stop: () => new Promise((done) => {
          child.once('exit', done);
          child.kill('SIGTERM');
        }),
      });
    });
    child.once('exit', (code) => reject(new Error(`the service exited with ${code}:\n${log}`)));
  });
}

export async function startBrowser() {
  // Pages in contexts of their own, as a class's, are background tabs to
  // Chromium: without these its timers and input there are held back.
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
}

export const desktop = { width: 1280, height: 900 };
export const phone = { width: 375, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// A page that notes every console error, script error and failed request.
// Statuses the service answers on purpose (a 404 page, a 422 answer to a
// form) are not failures of the page: their URLs are passed in `expected`.
export async function openPage(browser, viewport = desktop) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.problems = [];
  page.expectedFailures = new Set();
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const url = message.location().url || '';
    const path = url.replace(/^https?:\/\/[^/]+/, '').replace(/[?#].*$/, '');
    if (/^Failed to load resource: the server responded with a status of/.test(message.text()) &&
        page.expectedFailures.has(path))
      return;
    page.problems.push(`console: ${message.text()} (${url})`);
  });
  page.on('pageerror', (error) => page.problems.push(`script: ${error.message}`));
  page.on('requestfailed', (request) => {
    const error = request.failure().errorText;
    // A link that downloads ends its navigation there.
    const download = request.url().includes('/tgetfile/') || /\/(zip|joined)\?/.test(request.url());
    if (download && error === 'net::ERR_ABORTED') return;
    page.problems.push(`request failed: ${request.url()} ${error}`);
  });
  return page;
}

// Serious and critical accessibility violations on the page as it is now.
export async function axeViolations(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// What a phone user meets: any part of the page wider than the screen,
// and controls smaller than 44 by 44 px.
export async function phoneProblems(page) {
  return page.evaluate(() => {
    const problems = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width)
      problems.push(`the page is ${document.documentElement.scrollWidth} px wide on a ${width} px screen`);
    for (const control of document.querySelectorAll('a[href], button, input, select, textarea')) {
      const box = control.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;  // not shown
      if (box.width < 44 || box.height < 44)
        problems.push(`${control.outerHTML.slice(0, 60)} is ${Math.round(box.width)}×${Math.round(box.height)} px`);
    }
    return problems;
  });
}

export async function tempDir() {
  const dir = await mkdtemp(join(tmpdir(), 'browser-test-'));
  return { path: dir, remove: () => rm(dir, { recursive: true, force: true }) };
}

// Lets the browser save downloads into `dir`; resolves with the first
// finished file's name.
export async function downloadsInto(browser, dir) {
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return {
    async next(timeoutMs = 20000) {
      const end = Date.now() + timeoutMs;
      while (Date.now() < end) {
        const names = (await readdir(dir)).filter((name) => !name.endsWith('.crdownload'));
        if (names.length > 0) return names[0];
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      throw new Error('no download arrived');
    },
  };
}

// The PDF's Title, as pdfinfo reads it; '' without one.
export function pdfTitle(path) {
  const text = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return (/^Title:\s+(.*)$/m.exec(text) || [])[1] || '';
}

// A PNG's width and height, from its header.
export function pngSize(bytes) {
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// Pages in the PDF, as pdfinfo counts them.
export function pageCount(path) {
  return new Promise((resolve, reject) => {
    const child = spawn('pdfinfo', [path], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (text) => (out += text));
    child.on('error', reject);
    child.on('exit', () => {
      const pages = /^Pages:\s+(\d+)/m.exec(out);
      pages ? resolve(Number(pages[1])) : reject(new Error('pdfinfo: ' + out));
    });
  });
}

// Records every value the form's progress bar takes from now on, and
// whether it was on screen then; the answer page replaces it afterwards.
export async function watchProgress(page, selector) {
  await page.$eval(selector, (bar) => {
    window.progress = { values: [], shown: false };
    new MutationObserver(() => {
      window.progress.values.push(Number(bar.getAttribute('value')));
      window.progress.shown ||= bar.checkVisibility();
    }).observe(bar, { attributes: true, attributeFilter: ['value'] });
  });
  return {
    seen: () => page.evaluate(() => window.progress.values),
    shown: () => page.evaluate(() => window.progress.shown),
  };
}

// The turtle code in the page's editor, whichever editor it is.
export function code(page) {
  return page.evaluate(() => {
    const editor = document.querySelector('.CodeMirror');
    return editor ? editor.CodeMirror.getValue() : document.querySelector('#source').value;
  });
}

// Replaces the code as a person does: select everything, then type.
export async function typeCode(page, text) {
  await page.click((await page.$('.CodeMirror')) ? '.CodeMirror-code' : '#source');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

// Leaves the editor for the drawing's name, as a pupil does who is done
// typing: a mistake at the end of the code is shown only then.
export async function leaveEditor(page) {
  await page.focus('#drawing-name');
}

// The home page with nothing kept from an earlier test in the browser.
export async function freshHome(page, origin, path = '/') {
  await page.goto(origin + '/healthz');
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  await page.goto(origin + path);
}

// The drawing once it shows `lines` lines: their count in the SVG.
export async function drawnLines(page, lines, timeout = 10000) {
  await page.waitForFunction((n) => {
    const svg = document.querySelector('#sheet svg#drawing');
    return svg && svg.querySelectorAll('line').length === n;
  }, { timeout }, lines);
  return page.$$eval('#sheet #drawing line', (found) => found.length);
}

export const postscript = '%!PS\n/Helvetica findfont 24 scalefont setfont\n' +
  '72 700 moveto (Hello from the browser) show\n100 100 moveto 400 400 lineto stroke showpage\n';

// A service, a browser and a folder for the tests of one file: started
// before its first test, then `prepare(bench)`, and stopped after its last.
// The fields are there once the tests run.
export function testBench(flags = [], prepare = async () => {}) {
  const bench = {};
  before(async () => {
    bench.service = await startService(flags);
    bench.browser = await startBrowser();
    bench.dir = await tempDir();
    await prepare(bench);
  });
  after(async () => {
    await bench.browser?.close();
    await bench.service?.stop();
    await bench.dir?.remove();
  });
  return bench;
}

export { readFile };
