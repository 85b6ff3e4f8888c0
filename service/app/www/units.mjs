// Sizes as every page writes them, by the same rule as FormatBytes() and
// Wording::Size() in the service: binary units written KB, MB and GB, one
// decimal below 10 (left out when it is 0) and none above; bytes below
// 1 KB; in the page's language unless other words are given.
import { words as pageWords } from './words.mjs';

const units = [
  [1024, (words, size) => words.t('{1} KB', size)],
  [1024 ** 2, (words, size) => words.t('{1} MB', size)],
  [1024 ** 3, (words, size) => words.t('{1} GB', size)],
];

export function formatBytes(bytes, words = pageWords) {
  if (bytes < 1024) return words.tn('{1} byte', '{1} bytes', bytes, bytes);
  let unit = 0;
  while (unit + 1 < units.length && bytes >= units[unit + 1][0]) ++unit;
  const [size, written] = units[unit];
  const tenths = Math.floor((bytes * 10 + size / 2) / size);
  if (tenths < 100) return written(words, tenths / 10);
  const whole = Math.floor((bytes + size / 2) / size);
  if (whole >= 1024 && unit + 1 < units.length) return units[unit + 1][1](words, 1);
  return written(words, whole);
}
