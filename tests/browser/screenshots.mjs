// Takes the README's pictures of the page: node screenshots.mjs OUTDIR,
// with the same environment as the tests.
import { join } from 'node:path';
import { desktop, openPage, startBrowser, startService } from './support.mjs';

const out = process.argv[2] || 'docs';
const service = await startService();
const browser = await startBrowser();
try {
  const wide = await openPage(browser, desktop);
  await wide.goto(service.origin + '/');
  await wide.select('#example', 'rosette');
  await wide.waitForFunction(() => document.querySelector('#source').value.includes('WH'));
  await wide.click('form.turtle button[type=submit]');
  await wide.waitForSelector('section.result, section.notice', { timeout: 30000 });
  await wide.screenshot({ path: join(out, 'web-desktop-result.png') });
  await wide.goto(service.origin + '/');
  await wide.screenshot({ path: join(out, 'web-desktop.png') });

  const narrow = await openPage(browser, { width: 375, height: 667, isMobile: true, hasTouch: true });
  await narrow.goto(service.origin + '/');
  await narrow.screenshot({ path: join(out, 'web-phone.png') });
} finally {
  await browser.close();
  await service.stop();
}
