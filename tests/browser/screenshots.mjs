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
  await narrow.waitForSelector('#sheet #drawing');
  await narrow.evaluate(() => document.querySelector('#turtle-title').scrollIntoView());
  await narrow.screenshot({ path: join(out, 'web-phone.png') });

  const dark = await openPage(browser, phone);
  await dark.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await freshHome(dark, service.origin, '/?example=colours');
  await dark.waitForSelector('#sheet #drawing');
  await dark.evaluate(() => document.querySelector('#drawing-title').scrollIntoView());
  await dark.screenshot({ path: join(out, 'web-phone-dark.png') });

  // The German page, as a pupil's browser asks for it.
  const german = { 'Accept-Language': 'de-DE,de;q=0.9' };
  const deWide = await openPage(browser, desktop);
  await deWide.setExtraHTTPHeaders(german);
  await freshHome(deWide, service.origin, '/?example=star');
  await deWide.waitForSelector('#sheet #drawing');
  await deWide.screenshot({ path: join(out, 'web-de-desktop.png') });
  await typeCode(deWide, 'FARBE blau\nWH 5 [\nVW 100 RE 144 ]\nFARBE Rot\nVW 50');
  await leaveEditor(deWide);
  await deWide.waitForSelector('#source-error:not([hidden])');
  await new Promise((resolve) => setTimeout(resolve, 500));  // the drawing has faded
  await deWide.screenshot({ path: join(out, 'web-de-mistake.png') });
  const dePhone = await openPage(browser, phone);
  await dePhone.setExtraHTTPHeaders(german);
  await freshHome(dePhone, service.origin, '/?example=spiral');
  await dePhone.waitForSelector('#sheet #drawing');
  await dePhone.screenshot({ path: join(out, 'web-de-phone.png') });
} finally {
  await browser.close();
  await service.stop();
}
