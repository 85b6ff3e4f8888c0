// The figures of bench/preview; run it through that script.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  desktop, freshHome, openPage, startBrowser, startService, typeCode,
} from '../tests/browser/support.mjs';

const rounds = Number(process.argv[2] || 30);
const examplesDir = process.env.EXAMPLES_DIR;
const names = (await readdir(examplesDir)).filter((n) => n.endsWith('.turtle')).sort();
const examples = await Promise.all(names.map(async (name) =>
  [name.replace(/\.turtle$/, ''), await readFile(join(examplesDir, name), 'utf8')]));

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};
const ms = (value) => value.toFixed(1).padStart(7) + ' ms';

async function timed(origin, path, source) {
  const body = new FormData();
  body.append('source', source);
  const start = performance.now();
  const answer = await fetch(origin + path, { method: 'POST', body });
  const text = await answer.text();
  const elapsed = performance.now() - start;
  if (answer.status !== 200) throw new Error(`${path}: ${answer.status} ${text.slice(0, 200)}`);
  return elapsed;
}

const service = await startService();
let browser;
try {
  console.log(`POST /turtle/preview against POST /turtle, ${rounds} rounds each, taking turns`);
  for (const [name, source] of examples) {
    const preview = [], convert = [];
    await timed(service.origin, '/turtle/preview', source);  // warms the caches
    for (let i = 0; i < rounds; i++) {
      const first = i % 2 === 0;
      if (first) preview.push(await timed(service.origin, '/turtle/preview', source));
      convert.push(await timed(service.origin, '/turtle', source));
      if (!first) preview.push(await timed(service.origin, '/turtle/preview', source));
    }
    const p = quantile(preview, 0.5), c = quantile(convert, 0.5);
    console.log(`  ${name.padEnd(8)} preview median ${ms(p)} (target <= 20 ms) | ` +
      `/turtle median ${ms(c)} | ratio ${(p / c).toFixed(3)}`);
  }

  // Typing: the example typed into the editor but its last key; once
  // that is drawn, the last key, and the time from it to the frame after
  // the drawing changed. Every last key changes the drawing.
  browser = await startBrowser();
  const page = await openPage(browser, desktop);
  await freshHome(page, service.origin);
  await page.waitForSelector('#sheet #drawing');
  const all = [];
  const typingRounds = Math.max(6, Math.round(rounds / 3));
  console.log(`Typing to drawing in Chromium, ${typingRounds} rounds an example`);
  for (const [name, source] of examples) {
    const times = [];
    for (let i = 0; i < typingRounds; i++) {
      const code = i % 2 === 0 ? source.trimEnd() : source.trimEnd() + '\nVW 12';
      await typeCode(page, code.slice(0, -1));
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.evaluate(() => {
        window.drawn = new Promise((resolve) => {
          const sheet = document.querySelector('#sheet');
          const observer = new MutationObserver(() => {
            observer.disconnect();
            requestAnimationFrame(() => resolve(performance.now()));
          });
          observer.observe(sheet, { childList: true });
          setTimeout(() => resolve(Infinity), 3000);
        });
      });
      await page.keyboard.type(code.slice(-1));
      const lastKey = await page.evaluate(() => performance.now());
      times.push((await page.evaluate(() => window.drawn)) - lastKey);
    }
    all.push(...times);
    console.log(`  ${name.padEnd(8)} median ${ms(quantile(times, 0.5))} | p95 ${ms(quantile(times, 0.95))}`);
  }
  console.log(`  all      p95 ${ms(quantile(all, 0.95))} (target <= 300 ms)`);
  await page.close();
} finally {
  await browser?.close();
  await service.stop();
}
