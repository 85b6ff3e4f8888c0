// Share links and their QR codes: a link carries the name and the code
// and old links still open; the QR code, decoded by zbarimg, is the link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  MOST_QR_CHARACTERS, codeFitsLink, linkFitsQr, readShareLink, shareLink,
} from '../../../service/app/www/share_link.mjs';
import { qrModules } from '../../../service/app/www/qr_code.mjs';

const base = 'http://127.0.0.1:8377/';

test('a link brings back the name and the code, whatever they hold', () => {
  const cases = [
    ['Haus', 'WH 4 [ VW 100 RE 90 ]'],
    ['Bäume & Sträucher #2 + 1', 'FARBE gruen\nVW 5 ä 😀\r\n'],
    ['', 'VW 1'],
    ['  Stern  ', ''],
  ];
  for (const [name, code] of cases) {
    const link = shareLink(base, name, code);
    assert.ok(link.startsWith(base + '#'), link);
    assert.deepEqual(readShareLink(new URL(link).hash), { name: name.trim(), code }, link);
  }
  assert.match(shareLink(base, 'Haus', 'VW 1'), /#name=Haus&code=[A-Za-z0-9_-]+$/);
});

test('an old link without a name still opens; other fragments hold no drawing', () => {
  assert.deepEqual(readShareLink('#code=VlcgMTAw'), { name: '', code: 'VW 100' });
  for (const hash of ['', '#', '#turtle', '#code=%%%', '#code=V', '#name=x', '#code=_w', '#code=VW&name=x'])
    assert.equal(readShareLink(hash), null, hash);
});

test('code over 4 KB makes no link, a link over 1,000 characters no QR code', () => {
  assert.ok(codeFitsLink('ä'.repeat(2048)));
  assert.ok(!codeFitsLink('ä'.repeat(2049)));
  assert.ok(linkFitsQr('x'.repeat(MOST_QR_CHARACTERS)));
  assert.ok(!linkFitsQr('x'.repeat(MOST_QR_CHARACTERS + 1)));
});

// The modules drawn into a PBM file, four pixels each, with a quiet zone.
function pbmOf({ size, path }) {
  const scale = 4, quiet = 4, side = (size + 2 * quiet) * scale;
  const pixels = Array.from({ length: side }, () => new Array(side).fill(0));
  for (const [, column, row, width] of path.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
    for (let y = 0; y < scale; y++)
      for (let x = 0; x < Number(width) * scale; x++)
        pixels[(Number(row) + quiet) * scale + y][(Number(column) + quiet) * scale + x] = 1;
  }
  return `P1\n${side} ${side}\n${pixels.map((row) => row.join(' ')).join('\n')}\n`;
}

test('the QR code decodes to the link, in UTF-8', () => {
  const qrcode = createRequire(import.meta.url)('/usr/share/javascript/qrcode-generator/qrcode.js');
  const dir = mkdtempSync(join(tmpdir(), 'qr-'));
  try {
    const texts = [
      shareLink(base, 'Bäume', 'WH 36 [ VW 100 RE 170 ]'),
      'Grüße aus Köln, Åsa 😀',
      shareLink(base, 'lang', 'VW 10\n'.repeat(120)).slice(0, MOST_QR_CHARACTERS),
    ];
    for (const text of texts) {
      const file = join(dir, 'code.pbm');
      writeFileSync(file, pbmOf(qrModules(text, qrcode)));
      const read = execFileSync('zbarimg', ['-q', '--raw', file], { stdio: ['ignore', 'pipe', 'ignore'] });
      assert.equal(read.toString('utf8').replace(/\n$/, ''), text);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(qrModules('x'.repeat(3000), qrcode), null, 'more than a QR code holds');
  assert.equal(qrModules('x', undefined), null, 'without the generator');
});
