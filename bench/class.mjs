// The figures of bench/class; run it through that script.
import { startBrowser, startService } from '../tests/browser/support.mjs';
import { classTypes } from '../tests/browser/class.mjs';

const pupils = Number(process.argv[2] || 30);
const seconds = Number(process.argv[3] || 60);
const service = await startService();
let browser;
try {
  browser = await startBrowser();
  const start = performance.now();
  const { problems, busy } = await classTypes(browser, service.origin, { pupils, seconds });
  const took = (performance.now() - start) / 1000;
  console.log(`${pupils} pupils from one address typed for ${seconds} s at 3 keys a second ` +
    `(${took.toFixed(1)} s in all): ${problems.length} problems (target: none), ` +
    `${busy} previews asked again after a 503`);
  for (const problem of problems.slice(0, 20)) console.log('  ' + problem);
  process.exitCode = problems.length === 0 ? 0 : 1;
} finally {
  await browser?.close();
  await service.stop();
}
