// Every kind of page on a phone and on a desktop: nothing wider than the
// screen, controls big enough to tap, no serious accessibility faults, no
// console errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  axeViolations, desktop, openPage, phone, phoneProblems, postscript, testBench,
} from './support.mjs';

const longName = 'a_very_long_file_name_without_any_space_or_dash_'.repeat(4) + '.ps';
const bench = testBench([], async ({ dir }) => {
  await writeFile(join(dir.path, 'good.ps'), postscript);
  await writeFile(join(dir.path, 'broken.ps'), '%!PS\n1 2 nosuchop\n');
  await writeFile(join(dir.path, longName), postscript);
});

async function submitUpload(page, name) {
  await page.goto(bench.service.origin + '/');
  await (await page.$('#inputfile')).uploadFile(join(bench.dir.path, name));
  await page.click('form.upload button[type=submit]');
  await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
}

// Each kind of page, reached as a person reaches it.
const kinds = {
  'the form': (page) => page.goto(bench.service.origin + '/'),
  'a result': (page) => submitUpload(page, 'good.ps'),
  'a result with a long name': (page) => submitUpload(page, longName),
  'a failed conversion': (page) => submitUpload(page, 'broken.ps'),
  'a turtle drawing': async (page) => {
    await page.goto(bench.service.origin + '/');
    await page.click('form.turtle button[type=submit]');
    await page.waitForSelector('section.result, section.notice', { timeout: 30000 });
  },
  'an unknown link': (page) => page.goto(bench.service.origin + '/tgetfile/00000000000000000000000000000000.pdf'),
  'an unknown page': (page) => page.goto(bench.service.origin + '/nothing/here'),
};

for (const [kind, reach] of Object.entries(kinds)) {
  test(`${kind} fits a phone and passes axe`, async () => {
    for (const viewport of [phone, desktop]) {
      const page = await openPage(bench.browser, viewport);
      for (const path of ['/convert.cgi', '/turtle', '/nothing/here',
        '/tgetfile/00000000000000000000000000000000.pdf'])
        page.expectedFailures.add(path);
      await reach(page);
      if (viewport === phone) assert.deepEqual(await phoneProblems(page), [], `${kind} on a phone`);
      assert.deepEqual(await axeViolations(page), [], `${kind} at ${viewport.width} px`);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });
}
