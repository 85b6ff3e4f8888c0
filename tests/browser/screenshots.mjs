// Takes the README's pictures of the page: node screenshots.mjs OUTDIR,
// with the same environment as the tests.
import { join } from 'node:path';
import {
  desktop, drawnLines, freshHome, leaveEditor, openPage, phone, startBrowser, startService, typeCode,
} from './support.mjs';

const out = process.argv[2] || 'docs';
const service = await startService();
const browser = await startBrowser();
try {
  const wide = await openPage(browser, desktop);
  await freshHome(wide, service.origin, '/?example=rosette');
  await drawnLines(wide, 48);
  await wide.screenshot({ path: join(out, 'web-desktop.png') });
  await typeCode(wide, 'FARBE blau\nWH 12 [\nVW 100 RE 150\nVW 100 RE 300 ]\nFARBE rott\nVW 50');
  await leaveEditor(wide);
  await wide.waitForSelector('#source-error:not([hidden])');
  await wide.screenshot({ path: join(out, 'web-desktop-mistake.png') });

  const narrow = await openPage(browser, phone);
  await freshHome(narrow, service.origin, '/?example=spiral');
  await narrow.waitForSelector('#sheet svg');
  await narrow.evaluate(() => document.querySelector('#turtle-title').scrollIntoView());
  await narrow.screenshot({ path: join(out, 'web-phone.png') });

  const dark = await openPage(browser, phone);
  await dark.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await freshHome(dark, service.origin, '/?example=colours');
  await dark.waitForSelector('#sheet svg');
  await dark.evaluate(() => document.querySelector('#drawing-title').scrollIntoView());
  await dark.screenshot({ path: join(out, 'web-phone-dark.png') });
} finally {
  await browser.close();
  await service.stop();
}
