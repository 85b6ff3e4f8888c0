// A class's steps as a teacher and a pupil take them on the page, for the
// class tests and the README's pictures alike.
import { freshHome, typeCode } from './support.mjs';

// The teacher makes a class on the home page; its links and code, as the
// answer's dialog shows them.
export async function makeClass(page, origin, {
  title = 'Sterne 3b', task = 'Zeichne einen Stern.', code = 'WH 5 [ VW 100 RE 144 ]',
} = {}) {
  await freshHome(page, origin);
  await page.click('#classes summary');
  await page.type('#class-title', title);
  await page.type('#class-task', task);
  await typeCode(page, code);
  await page.click('.new-class-form button[type=submit]');
  await page.waitForSelector('dialog.class-made-dialog[open]');
  const link = await page.$eval('#class-teacher-link', (field) => field.value);
  const told = await page.$eval('.pupils-link', (p) => p.textContent);
  return {
    teacherLink: link,
    id: /\/classes\/([a-z2-9]{20})#t=/.exec(link)[1],
    token: /#t=([0-9a-f]{32})$/.exec(link)[1],
    pupilLink: /(http:\S+\/join\/[A-Z2-9]{6})/.exec(told)[1],
    code: /\/join\/([A-Z2-9]{6})/.exec(told)[1],
  };
}

// Hands in what the editor holds, giving `name` when asked; what the page
// says once it has come.
export async function handIn(page, name) {
  const before = await page.$eval('#hand-in-said', (p) => p.textContent);
  await page.click('#hand-in');
  const asked = await page.waitForSelector('dialog.hand-in-dialog[open]', { timeout: 1000 }).catch(() => null);
  if (asked) {
    await page.type('#hand-in-name', name);
    await page.click('dialog.hand-in-dialog button[value=send]');
  }
  await page.waitForFunction((earlier) => {
    const said = document.getElementById('hand-in-said').textContent;
    return said && said !== earlier && !said.endsWith('…');
  }, {}, before);
  return page.$eval('#hand-in-said', (p) => p.textContent);
}
