// The page script's words: the catalog the build makes from po/LANG.po,
// plural forms by the catalog's own rule, numbered places, and sizes
// written as the service writes them, in English and in German.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fillPlaces, makeWords, pluralRule } from '../../service/app/www/words.mjs';
import { formatBytes } from '../../service/app/www/units.mjs';

const wordsDir = process.env.PAGE_WORDS_DIR;
if (!wordsDir) throw new Error('PAGE_WORDS_DIR is not set; run the tests through ctest');
const german = makeWords(JSON.parse(await readFile(join(wordsDir, 'de.json'), 'utf8')), ',');
const english = makeWords();

test('plural rules are read as the catalogs write them', () => {
  const rules = [
    ['(n != 1)', [[0, 1], [1, 0], [2, 1]]],
    ['n>1', [[0, 0], [1, 0], [2, 1]]],
    ['0', [[1, 0], [7, 0]]],
    // Polish: three forms by the last digits.
    ['(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)',
      [[1, 0], [2, 1], [4, 1], [5, 2], [12, 2], [14, 2], [22, 1], [25, 2], [112, 2], [122, 1]]],
    // Arabic: six forms.
    ['(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5)',
      [[0, 0], [1, 1], [2, 2], [3, 3], [10, 3], [11, 4], [99, 4], [100, 5], [102, 5], [103, 3]]],
    ['!(n/10 == 1) * 1 + (n - n) % 1', [[5, 1], [10, 0], [19, 0], [20, 1]]],
  ];
  for (const [expression, cases] of rules) {
    const rule = pluralRule(expression);
    for (const [n, form] of cases) assert.equal(rule(n), form, `${expression} for ${n}`);
  }
  // What does not parse falls back to English's rule.
  for (const broken of ['n ==', '(n', 'n ? 1', 'n ; 1', 'alert(1)']) {
    const rule = pluralRule(broken);
    assert.deepEqual([rule(1), rule(2)], [0, 1], broken);
  }
});

test('numbered places are filled, in any order, and left when an argument is missing', () => {
  assert.equal(fillPlaces('{2} before {1}', ['a', 'b']), 'b before a');
  assert.equal(fillPlaces('{1}{1} {3} {0} {x}', ['a']), 'aa {3} {0} {x}');
  assert.equal(english.t('Statement {1} of {2}', 3, 4), 'Statement 3 of 4');
  assert.equal(german.t('Statement {1} of {2}', 3, 4), 'Befehl 3 von 4');
  assert.equal(german.t('Line {1}, column {2}: {3}', 2, 7, 'x'), 'Zeile 2, Spalte 7: x');
  assert.equal(german.t('not in the catalog {1}', 1.5), 'not in the catalog 1,5');
  assert.equal(german.tn('{1} line.', '{1} lines.', 1, 1), '1 Linie.');
  assert.equal(german.tn('{1} line.', '{1} lines.', 20000, 20000), '20000 Linien.');
  assert.equal(english.tn('{1} line.', '{1} lines.', 0, 0), '0 lines.');
});

test('sizes follow the table the service is checked against, in both languages', async () => {
  const table = await readFile(new URL('../support/byte_sizes.txt', import.meta.url), 'utf8');
  const lines = table.split('\n').filter((line) => line && !line.startsWith('#'));
  assert.ok(lines.length > 10);
  for (const line of lines) {
    const [bytes, inEnglish, inGerman] = line.split('\t');
    assert.equal(formatBytes(Number(bytes), english), inEnglish, bytes);
    assert.equal(formatBytes(Number(bytes), german), inGerman, bytes);
  }
});
