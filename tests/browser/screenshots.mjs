// Takes the README's pictures of the page: node screenshots.mjs OUTDIR,
// with the same environment as the tests.
import { join } from 'node:path';
import {
  desktop, drawnLines, freshHome, leaveEditor, openPage, phone, startBrowser, startService, typeCode,
} from './support.mjs';
import { handIn, makeClass } from './class_steps.mjs';

const out = process.argv[2] || 'docs';
const service = await startService();
const browser = await startBrowser();
try {
  // A laptop's screen, the turtle stopped halfway with its statement marked.
  const laptop = { width: 1366, height: 768 };
  const wide = await openPage(browser, laptop);
  await freshHome(wide, service.origin, '/?example=rosette');
  await drawnLines(wide, 48);
  for (let i = 0; i < 7; i++) {
    await wide.click('#step');
    await wide.waitForFunction(() => document.querySelector('#pause').disabled);
  }
  await wide.screenshot({ path: join(out, 'web-desktop.png') });
  await wide.click('#share');
  await wide.waitForSelector('#share-qr svg');
  await wide.screenshot({ path: join(out, 'web-share.png') });
  await wide.click('#share-close');
  await typeCode(wide, 'FARBE rot\nWH 5 [ VW 150 RE 144 ]');
  await wide.waitForFunction(() => Object.keys(localStorage).some((key) => key.startsWith('turtle2pdf.drawing.')));
  await wide.click('#new-drawing');
  await typeCode(wide, 'WH 36 [ VW 100 RE 170 ]');
  await drawnLines(wide, 36);
  await new Promise((resolve) => setTimeout(resolve, 1700)); // its picture is kept
  await wide.click('#my-drawings');
  await wide.waitForSelector('#drawings-dialog[open] li');
  await wide.screenshot({ path: join(out, 'web-my-drawings.png') });
  await wide.click('#drawings-close');

  // On a beamer: Present, fitted to the drawing.
  const beamer = await openPage(browser, { width: 1280, height: 720 });
  await freshHome(beamer, service.origin, '/?example=spiral');
  await beamer.waitForSelector('#sheet #drawing');
  await beamer.click('#view-fit');
  await beamer.click('#present');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await beamer.screenshot({ path: join(out, 'web-present.png') });

  const darkWide = await openPage(browser, laptop);
  await darkWide.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await freshHome(darkWide, service.origin, '/?example=colours');
  await darkWide.waitForSelector('#sheet #drawing');
  await darkWide.click('#view-fit');
  await darkWide.screenshot({ path: join(out, 'web-desktop-dark.png') });

  // A phone with its keyboard open: the small drawing and the message.
  const typing = await openPage(browser, { width: 390, height: 500, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await freshHome(typing, service.origin, '/?example=star');
  await typing.waitForSelector('#sheet #drawing');
  await typing.click('.CodeMirror-code');
  await typing.keyboard.down('Control');
  await typing.keyboard.press('End');
  await typing.keyboard.up('Control');
  await typing.keyboard.type('\nRE 90 VW 80\nFARBE gruen');
  await typing.waitForSelector('#mini-view:not([hidden])');
  await new Promise((resolve) => setTimeout(resolve, 500));
  await typing.screenshot({ path: join(out, 'web-phone-keyboard.png') });

  // A page behind others gets no frames: the laptop's page to the front.
  await wide.bringToFront();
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
  await dark.evaluate(() => document.querySelector('.view-tools').scrollIntoView());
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

  // A class: the teacher makes it on a laptop; three pupils, each in a
  // browser of their own, hand in, one from a German phone and one with a
  // mistake; the teacher's page shows them, and the code for the beamer.
  const teacher = await openPage(browser, laptop);
  const klass = await makeClass(teacher, service.origin,
    { task: 'Zeichne einen Stern mit 5 Zacken. Dann gib ihn ab.' });
  await teacher.screenshot({ path: join(out, 'web-class-made.png') });
  const pupils = [
    { name: 'Zoë', code: 'FARBE rot\nWH 5 [ VW 150 RE 144 ]', viewport: { ...phone, width: 390, height: 844 }, german: true },
    { name: 'Ada', code: 'FARBE blau\nWH 36 [ VW 120 RE 170 ]', viewport: laptop },
    { name: 'Bo', code: 'WH 5 [ VW 100 RE 144 ]\nFARBE rott', viewport: laptop },
  ];
  for (const pupil of pupils) {
    const context = await browser.createBrowserContext();
    const page = await openPage(context, pupil.viewport);
    if (pupil.german) await page.setExtraHTTPHeaders(german);
    await page.goto(klass.pupilLink);
    await page.waitForSelector('#hand-in');
    await typeCode(page, pupil.code);
    await handIn(page, pupil.name);
    if (pupil.german) {
      await page.waitForSelector('#sheet #drawing');
      await page.evaluate(() => document.activeElement.blur());
      await page.screenshot({ path: join(out, 'web-class-pupil-de-phone.png') });
    }
    await context.close();
  }
  await teacher.goto(klass.teacherLink);
  await teacher.waitForFunction(() => document.querySelectorAll('.hand-in-card').length === 3, { timeout: 10000 });
  await teacher.screenshot({ path: join(out, 'web-class-teacher.png'), fullPage: true });
  await teacher.click('#class-beamer');
  await teacher.waitForSelector('dialog.beamer-dialog[open] svg');
  await teacher.screenshot({ path: join(out, 'web-class-beamer.png') });
} finally {
  await browser.close();
  await service.stop();
}
