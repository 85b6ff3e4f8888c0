// A class behind one address: pupils, each in a browser context of their
// own, open the page and type at 3 keys a second. What went wrong for any
// of them, and how often a preview was asked again after a 503.
import { desktop } from './support.mjs';

// What a pupil types: whole statements, so that the drawing at the end
// has one line for each VW.
export function pupilsCode(seconds) {
  let code = '';
  for (let i = 0; code.length + 12 <= seconds * 3; i++) code += `VW ${10 + (i % 9)} RE ${10 + i % 80} `;
  return code.trimEnd();
}

async function pupil(browser, origin, code, number) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(desktop);
  const problems = [];
  let busy = 0;
  page.on('requestfailed', (request) => {
    const error = request.failure().errorText;
    // The page drops a preview still running when the next one starts.
    if (request.url().endsWith('/turtle/preview') && error === 'net::ERR_ABORTED') return;
    problems.push(`pupil ${number}: ${request.url()} ${error}`);
  });
  page.on('response', (response) => {
    if (response.status() < 400) return;
    // Asked again by the page, as it is told.
    if (response.status() === 503 && response.url().endsWith('/turtle/preview') &&
        response.headers()['retry-after']) {
      busy += 1;
      return;
    }
    problems.push(`pupil ${number}: ${response.url()} answered ${response.status()}`);
  });
  page.on('pageerror', (error) => problems.push(`pupil ${number}: script: ${error.message}`));
  const lines = (code.match(/VW/g) || []).length;
  try {
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.click((await page.$('.CodeMirror')) ? '.CodeMirror-code' : '#source');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(code, { delay: 333 });
    await page.waitForFunction((n) => {
      const svg = document.querySelector('#sheet svg#drawing');
      return svg && svg.querySelectorAll('line').length === n;
    }, { timeout: 20000 }, lines);
  } catch (error) {
    problems.push(`pupil ${number}: the page did not show the ${lines} lines typed: ${error.message}`);
  }
  await context.close();
  return { problems, busy };
}

// `pupils` pupils from the browser's one address type for `seconds`.
export async function classTypes(browser, origin, { pupils = 30, seconds = 60 } = {}) {
  const code = pupilsCode(seconds);
  const results = await Promise.all(
    Array.from({ length: pupils }, (_, i) => pupil(browser, origin, code, i + 1)));
  return {
    problems: results.flatMap((result) => result.problems),
    busy: results.reduce((sum, result) => sum + result.busy, 0),
  };
}
